#include "os/page_memory.h"

#include <windows.h>

namespace classlib::os {

// Large pages need a privilege that ordinary users lack, so blocks get small
// pages, on the system's 64 KiB allocation boundaries, committed at once:
// committed memory counts against the commit limit, so running out shows here
// as null rather than later as a fault on first write.
std::uint8_t* mapPages(std::size_t bytes) noexcept
{
    return static_cast<std::uint8_t*>(::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void unmapPages(std::uint8_t* block, std::size_t) noexcept
{
    ::VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace classlib::os
