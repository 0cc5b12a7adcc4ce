// NEON row kernels for AArch64. Arm cores notice a run of whole cache lines being
// written and stop reading them in first (their write streaming mode), so these
// rows take a request for streaming stores as satisfied by ordinary stores.
#include "cut_codes.h"
#include "row_kernels.h"

#ifdef COLOUR_NEON_KERNELS

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace colour::detail {
namespace {

// Byte j of a run that starts on a pixel is green when j % 3 == 1; 16 pixels fill
// three vectors, and byte i of vector k is byte 16k + i of the run. Green keeps 6
// bits (v >> 2, v × 63 for a code), blue and red 5 (v >> 3, v × 31).
struct ChannelPatterns {
    std::int8_t shifts[3][16];  // negative: a right shift
    std::uint8_t multipliers[3][16];
};

constexpr ChannelPatterns makeChannelPatterns()
{
    ChannelPatterns patterns{};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 16; ++i) {
            const bool green = (16 * k + i) % 3 == 1;
            patterns.shifts[k][i] = static_cast<std::int8_t>(green ? -2 : -3);
            patterns.multipliers[k][i] = static_cast<std::uint8_t>(green ? kCodeMultiplier6 : kCodeMultiplier5);
        }
    return patterns;
}

constexpr ChannelPatterns kPatterns = makeChannelPatterns();

// The vector loops return how many pixels they did; the scalar rows finish the rest.

std::size_t reduceLoop(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept
{
    const int8x16_t s0 = vld1q_s8(kPatterns.shifts[0]);
    const int8x16_t s1 = vld1q_s8(kPatterns.shifts[1]);
    const int8x16_t s2 = vld1q_s8(kPatterns.shifts[2]);
    std::size_t done = 0;
    for (; done + 16 <= pixels; done += 16) {
        const std::uint8_t* s = src + 3 * done;
        std::uint8_t* d = dst + 3 * done;
        vst1q_u8(d, vshlq_u8(vld1q_u8(s), s0));
        vst1q_u8(d + 16, vshlq_u8(vld1q_u8(s + 16), s1));
        vst1q_u8(d + 32, vshlq_u8(vld1q_u8(s + 32), s2));
    }
    return done;
}

// The word's low byte is green's low 3 bits above blue's 5, its high byte red's 5
// above green's top 3: two shift-and-inserts, and the store interleaves them.
std::size_t composeLoop(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept
{
    std::size_t done = 0;
    for (; done + 16 <= pixels; done += 16) {
        const uint8x16x3_t c = vld3q_u8(src + 3 * done);  // blue, green, red
        uint8x16x2_t word;
        word.val[0] = vsliq_n_u8(c.val[0], c.val[1], 5);
        word.val[1] = vsliq_n_u8(vshrq_n_u8(c.val[1], 3), c.val[2], 3);
        vst2q_u8(dst + 2 * done, word);
    }
    return done;
}

// (v × a + b) >> 8 in 16 bits, at most 255 × 63 + 255, then its high byte.
inline uint8x16_t codes(uint8x16_t v, uint8x16_t bias, uint8x16_t multiplier) noexcept
{
    const uint16x8_t low = vmlal_u8(vmovl_u8(vget_low_u8(bias)), vget_low_u8(v), vget_low_u8(multiplier));
    const uint16x8_t high = vmlal_high_u8(vmovl_high_u8(bias), v, multiplier);
    return vshrn_high_n_u16(vshrn_n_u16(low, 8), high, 8);
}

std::size_t codesLoop(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, const std::uint8_t* bias) noexcept
{
    const uint8x16_t m0 = vld1q_u8(kPatterns.multipliers[0]);
    const uint8x16_t m1 = vld1q_u8(kPatterns.multipliers[1]);
    const uint8x16_t m2 = vld1q_u8(kPatterns.multipliers[2]);
    std::size_t done = 0;
    for (; done + 16 <= pixels; done += 16) {
        const std::size_t at = 3 * done;
        vst1q_u8(dst + at, codes(vld1q_u8(src + at), vld1q_u8(bias + at), m0));
        vst1q_u8(dst + at + 16, codes(vld1q_u8(src + at + 16), vld1q_u8(bias + at + 16), m1));
        vst1q_u8(dst + at + 32, codes(vld1q_u8(src + at + 32), vld1q_u8(bias + at + 32), m2));
    }
    return done;
}

}  // namespace

// As packRowsSsse3: a 16-byte load holds 16 / |stride| whole rows, and one table
// lookup packs them; two loads a step.
void packRowsNeon(std::uint8_t* dst, const std::uint8_t* src, std::ptrdiff_t stride, std::size_t rowBytes,
                  std::size_t rows) noexcept
{
    std::uint8_t order[16];
    const std::size_t perLoad = packingOrder(stride, rowBytes, order), loadBytes = perLoad * rowBytes;
    const uint8x16_t table = vld1q_u8(order);
    const std::ptrdiff_t loadStride = stride * std::ptrdiff_t(perLoad);
    const std::uint8_t* low = stride > 0 ? src : src + stride * std::ptrdiff_t(perLoad - 1);
    std::size_t done = 0;
    for (; done + 2 * perLoad <= rows; done += 2 * perLoad, low += 2 * loadStride, dst += 2 * loadBytes) {
        vst1q_u8(dst, vqtbl1q_u8(vld1q_u8(low), table));
        vst1q_u8(dst + loadBytes, vqtbl1q_u8(vld1q_u8(low + loadStride), table));
    }
    for (; done < rows; ++done, dst += rowBytes)
        std::memcpy(dst, src + stride * std::ptrdiff_t(done), rowBytes);
}

void reduceNeon(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool) noexcept
{
    const std::size_t done = reduceLoop(src, dst, pixels);
    reduceScalar(src + 3 * done, dst + 3 * done, pixels - done);
}

void composeNeon(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool) noexcept
{
    const std::size_t done = composeLoop(src, dst, pixels);
    composeScalar(src + 3 * done, dst + 2 * done, pixels - done);
}

void biasedCodesNeon(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, const std::uint8_t* bias) noexcept
{
    const std::size_t done = codesLoop(src, dst, pixels, bias);
    biasedCodesScalar(src + 3 * done, dst + 3 * done, pixels - done, bias + 3 * done);
}

}  // namespace colour::detail

#endif
