#include "os/system_memory.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace classlib::os {

namespace {

// The number in a file that holds one, or nothing ("max" means no limit).
std::optional<std::uint64_t> numberIn(const std::string& path)
{
    std::ifstream in(path);
    std::uint64_t value = 0;
    if (in >> value)
        return value;
    return std::nullopt;
}

// What a memory control group leaves us: its limit less its use. Version 2
// names the group on the "0::" line, version 1 on the "memory" one; inside a
// container the group may show only as the mount's root.
std::optional<std::uint64_t> groupAllowance()
{
    std::ifstream groups("/proc/self/cgroup");
    std::optional<std::uint64_t> least;
    const auto consider = [&least](std::optional<std::uint64_t> limit, std::optional<std::uint64_t> used) {
        if (limit && used)
            least = std::min(least.value_or(*limit), *limit > *used ? *limit - *used : 0);
    };
    for (std::string line; std::getline(groups, line);) {
        const std::size_t colon = line.find(':');
        const std::size_t second = line.find(':', colon + 1);
        if (colon == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(colon + 1, second - colon - 1);
        const std::string path = line.substr(second + 1);
        if (line.rfind("0::", 0) == 0) {
            for (const std::string& dir : {"/sys/fs/cgroup" + path, std::string("/sys/fs/cgroup")})
                if (const auto limit = numberIn(dir + "/memory.max")) {
                    consider(limit, numberIn(dir + "/memory.current"));
                    break;
                }
        } else if (controllers == "memory") {
            for (const std::string& dir : {"/sys/fs/cgroup/memory" + path, std::string("/sys/fs/cgroup/memory")})
                if (const auto limit = numberIn(dir + "/memory.limit_in_bytes")) {
                    consider(limit, numberIn(dir + "/memory.usage_in_bytes"));
                    break;
                }
        }
    }
    return least;
}

}  // namespace

std::optional<std::uint64_t> availableMemory() noexcept
{
    try {
        std::ifstream info("/proc/meminfo");
        std::optional<std::uint64_t> available;
        std::uint64_t swap = 0;
        std::string name;
        std::uint64_t kib = 0;
        while (info >> name >> kib) {
            if (name == "MemAvailable:")
                available = kib * 1024;
            else if (name == "SwapFree:")
                swap = kib * 1024;
            info.ignore(64, '\n');
        }
        if (!available)
            return std::nullopt;
        const std::uint64_t system = *available + swap;
        const auto group = groupAllowance();
        return group ? std::min(system, *group) : system;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace classlib::os
