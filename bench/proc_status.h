#pragma once

// Reading the process's own memory figures from /proc/self/status (Linux).

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

// A "Field:   123 kB" line's number, in KiB; -1 when the system has no such line.
inline long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

}  // namespace bench
