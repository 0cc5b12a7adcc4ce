#pragma once

#include <cstddef>
#include <cstdint>

namespace classlib::os {

// Fresh zero-filled memory straight from the system, for blocks of
// kHugePageBytes and more, or null when there is none to be had. Where the
// system offers transparent huge pages the block starts on a huge-page
// boundary and asks for them.
std::uint8_t* mapPages(std::size_t bytes) noexcept;

// Gives back a block that mapPages returned for the same `bytes`.
void unmapPages(std::uint8_t* block, std::size_t bytes) noexcept;

}  // namespace classlib::os
