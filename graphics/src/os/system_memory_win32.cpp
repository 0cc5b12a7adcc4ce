#include "os/system_memory.h"

#include <windows.h>

#include <algorithm>

namespace classlib::os {

// What may still be committed (memory and page file), and for a 32-bit program
// what is left of its address space.
std::optional<std::uint64_t> availableMemory() noexcept
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status))
        return std::nullopt;
    return std::min<std::uint64_t>(status.ullAvailPageFile, status.ullAvailVirtual);
}

}  // namespace classlib::os
