#pragma once

#include <bit>
#include <cstdint>

namespace classlib::bmp {

// Index of the highest set bit, -1 for 0.
constexpr int highBit(std::uint32_t v) noexcept
{
    return v == 0 ? -1 : 31 - std::countl_zero(v);
}

constexpr int bitCount(std::uint32_t v) noexcept
{
    return std::popcount(v);
}

// True when the set bits of `mask` form one run (an empty mask counts as one).
constexpr bool contiguous(std::uint32_t mask) noexcept
{
    return mask == 0 || highBit(mask) - std::countr_zero(mask) + 1 == bitCount(mask);
}

}  // namespace classlib::bmp
