#pragma once

#include "colour/kernels.h"
#include "colour/picture.h"

#include <cstdint>

// The ways a 24-bit picture can be cut to 5-6-5 words, each defined here once,
// exactly and in integers, so that every system and every tool gives the same
// words. Channels are 8-bit values v (0 to 255); blue and red become 5-bit
// codes, green a 6-bit code.
namespace colour {

enum class Cut {
    Exact,      // each channel keeps its top bits: the reduction and composition
    Rounded,    // the nearest shown level
    Ordered,    // an 8 × 8 ordered (Bayer) dither
    Diffusion,  // Floyd–Steinberg error diffusion
};

// The level a display shows for a code, L(c): the code's bits with its top bits
// repeated below them, so 0 shows as 0 and the largest code as 255.
constexpr std::uint8_t shownLevel5(std::uint8_t code) noexcept  // code 0 to 31
{
    return static_cast<std::uint8_t>((code << 3) | (code >> 2));
}
constexpr std::uint8_t shownLevel6(std::uint8_t code) noexcept  // code 0 to 63
{
    return static_cast<std::uint8_t>((code << 2) | (code >> 4));
}

// The definitions, for a channel of `bits` bits (5 or 6). They are the reference
// every kernel is tested against, not the fast path.

constexpr int largestCode(int bits) noexcept
{
    return (1 << bits) - 1;
}

constexpr int shownLevel(int code, int bits) noexcept
{
    return bits == 5 ? shownLevel5(static_cast<std::uint8_t>(code)) : shownLevel6(static_cast<std::uint8_t>(code));
}

// Exact: the top bits, v >> 3 (v >> 2 for green).
constexpr int exactCode(int v, int bits) noexcept
{
    return v >> (8 - bits);
}

// The largest code whose shown level is at most v. No code above v's top bits
// qualifies (L(c) >= c << (8 - bits)), so the search starts there.
constexpr int codeAtOrBelow(int v, int bits) noexcept
{
    int code = exactCode(v, bits);
    while (shownLevel(code, bits) > v)
        --code;
    return code;
}

// Rounded: the code whose shown level is nearest to v; of two equally near, the lower.
constexpr int roundedCode(int v, int bits) noexcept
{
    const int lo = codeAtOrBelow(v, bits);
    if (lo == largestCode(bits))
        return lo;
    return v - shownLevel(lo, bits) > shownLevel(lo + 1, bits) - v ? lo + 1 : lo;
}

// Ordered: the threshold index t (0 to 63) of the pixel in column x and row y,
// counted from the picture's top-left, is entry (x mod 8, y mod 8) of the 8 × 8
// Bayer matrix built by the usual recursion from M1 = (0):
//   M2n = | 4 Mn + 0   4 Mn + 2 |
//         | 4 Mn + 3   4 Mn + 1 |
// so its first row is 0 32 8 40 2 34 10 42.
constexpr int bayerEntry(int n, int x, int y) noexcept  // 0 <= x, y < n, n a power of 2
{
    constexpr int kStep[2][2] = {{0, 2}, {3, 1}};
    if (n == 1)
        return 0;
    const int half = n / 2;
    return 4 * bayerEntry(half, x % half, y % half) + kStep[y / half][x / half];
}

constexpr int orderedThreshold(std::int32_t x, std::int32_t y) noexcept
{
    return bayerEntry(8, x & 7, y & 7);
}

// Ordered: a channel takes lo, the code at or below v, or hi = lo + 1, by where
// v falls between their shown levels against the threshold (t + 0.5) / 64:
// hi when 128 (v − L(lo)) > (2t + 1) (L(hi) − L(lo)), otherwise lo. The left side
// is a multiple of 128 and the right side is not, so there are no ties. At 255,
// lo is the largest code and is kept.
constexpr int orderedCode(int v, int bits, int t) noexcept
{
    const int lo = codeAtOrBelow(v, bits);
    if (lo == largestCode(bits))
        return lo;
    const int low = shownLevel(lo, bits), high = shownLevel(lo + 1, bits);
    return 128 * (v - low) > (2 * t + 1) * (high - low) ? lo + 1 : lo;
}

// Error diffusion is defined where it is made, in diffusion.cpp: its codes
// depend on the pixels before them.

// Cuts every pixel of `source` by `cut` into the 5-6-5 words of `target`, which
// must be of the same size (std::invalid_argument otherwise); the padding after
// each row's words is never touched. Nothing of the picture's size is made:
// Cut::Exact gives the words of ReducePicture and ComposePicture without the
// component buffer, and Cut::Diffusion keeps one row of error, 3 or 4 bytes a
// column, for a picture more than one row high (std::bad_alloc when there is no
// memory for it). The kernel is chosen once for the picture; diffusion has its
// own for Kernel::Avx2 and Kernel::Avx512 and the scalar one for every other.
void cutPicture(const SourceView& source, const TargetView& target, Cut cut, Kernel kernel = fastestKernel());

// One row of `cut` with a chosen kernel: `width` pixels of row `y` of a picture,
// from its first column, into `width` words at `dst`; Cut::Diffusion cuts it as a
// picture of that one row. `kernel` must run here. Streaming stores are ordered
// by streamingDone().
void cutRowWith(Kernel kernel, Stores stores, Cut cut, const std::uint8_t* src, std::uint8_t* dst, std::int32_t width,
                std::int32_t y) noexcept;

}  // namespace colour
