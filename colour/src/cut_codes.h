#pragma once

#include "colour/cuts.h"

#include <cstdint>
#include <utility>

// Every cut but diffusion in one form, code = (v × a + b) >> 8, so that one
// multiply-add a byte serves them all: a is 31 for the 5-bit channels and 63 for
// green, and each cut (and each threshold of the ordered one) has a bias b,
// found here from the definitions in cuts.h. For each, b is the only value that
// gives the definition's code for every v from 0 to 255, which the
// static_asserts below check when this compiles.
namespace colour::detail {

constexpr int kCodeMultiplier5 = 31;
constexpr int kCodeMultiplier6 = 63;

constexpr int codeMultiplier(int bits)
{
    return bits == 5 ? kCodeMultiplier5 : kCodeMultiplier6;
}

// The bias b with (v × a + b) >> 8 == code(v) for every v, or -1 when no b or more
// than one does: code(v) × 256 <= v × a + b < (code(v) + 1) × 256 bounds b on both sides.
template <typename Code>
constexpr int biasFor(int bits, Code code)
{
    int low = -(1 << 16), high = 1 << 16;  // low <= b < high
    for (int v = 0; v < 256; ++v) {
        const int c = code(v);
        low = c * 256 - v * codeMultiplier(bits) > low ? c * 256 - v * codeMultiplier(bits) : low;
        high = (c + 1) * 256 - v * codeMultiplier(bits) < high ? (c + 1) * 256 - v * codeMultiplier(bits) : high;
    }
    return high - low == 1 && low >= 0 && low < 256 ? low : -1;
}

constexpr int kRoundedBias5 = biasFor(5, [](int v) { return roundedCode(v, 5); });
constexpr int kRoundedBias6 = biasFor(6, [](int v) { return roundedCode(v, 6); });
static_assert(kRoundedBias5 == 131 && kRoundedBias6 == 129);

// The bias of each threshold index t, for 5 and 6 bits; each its own constant
// evaluation, as compilers bound the steps of one.
template <int kBits, int kThreshold>
constexpr int kOrderedBias = biasFor(kBits, [](int v) { return orderedCode(v, kBits, kThreshold); });

struct OrderedBiases {
    std::uint8_t five[64];
    std::uint8_t six[64];
};

template <int... kThresholds>
constexpr OrderedBiases makeOrderedBiases(std::integer_sequence<int, kThresholds...>)
{
    static_assert(((kOrderedBias<5, kThresholds> >= 0 && kOrderedBias<6, kThresholds> >= 0) && ...),
                  "one bias gives the ordered codes of each threshold");
    return {{static_cast<std::uint8_t>(kOrderedBias<5, kThresholds>)...},
            {static_cast<std::uint8_t>(kOrderedBias<6, kThresholds>)...}};
}

constexpr OrderedBiases kOrderedBiases = makeOrderedBiases(std::make_integer_sequence<int, 64>());

}  // namespace colour::detail
