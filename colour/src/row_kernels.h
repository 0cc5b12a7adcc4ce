#pragma once

#include "colour/kernels.h"

#include <cstddef>
#include <cstdint>

// The row kernels behind the dispatch in kernels.cpp; counts are in pixels.
// Each architecture's file (kernels_x86.cpp, kernels_neon.cpp) gives the same
// functions: a new architecture adds its own file, its Kernel, and its entries
// in rowFunctions() and kernelRuns().
namespace colour::detail {

// Pictures whose output is larger than this go around the caches: warm or not,
// they would not stay there, and streaming spares reading the target first.
constexpr std::size_t kStreamingBytes = std::size_t(8) << 20;

// `stream` asks for non-temporal stores; a kernel falls back to cached stores
// where the target can't be aligned for them, or has none. streamingDone()
// orders them.
using RunFn = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept;

// Components of 8 bits (blue, green, red) to codes of 5, 6 and 5 bits, each
// byte v with its own bias b as code = (v × a + b) >> 8, a being 31 for the
// 5-bit channels and 63 for green (see cut_codes.h).
using BiasedCodesFn = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, const std::uint8_t* bias) noexcept;

// Packs `rows` rows of `rowBytes` bytes, each `stride` bytes after the one
// before, back to back at `dst`, where 0 < rowBytes <= |stride| <= 16. It may
// read 16 bytes from each row's start and write 16 bytes past the last row.
using PackRowsFn = void (*)(std::uint8_t* dst, const std::uint8_t* src, std::ptrdiff_t stride, std::size_t rowBytes,
                            std::size_t rows) noexcept;

// How a 16-byte load from the lowest of 16 / |stride| rows, each `stride` bytes
// after the one before, becomes those rows packed back to back: the byte each
// byte of the result takes from the load, 0x80 for none (both SSSE3's and
// NEON's byte shuffles write 0 there). Returns the rows a load holds.
inline std::size_t packingOrder(std::ptrdiff_t stride, std::size_t rowBytes, std::uint8_t (&order)[16]) noexcept
{
    const auto step = static_cast<std::size_t>(stride < 0 ? -stride : stride);
    const std::size_t perLoad = 16 / step, loadBytes = perLoad * rowBytes;
    for (std::size_t j = 0, row = 0, byte = 0; j < 16; ++j) {
        // Rows stored bottom-up lie in the load last first.
        const std::size_t at = (stride > 0 ? row : perLoad - 1 - row) * step + byte;
        order[j] = static_cast<std::uint8_t>(j < loadBytes ? at : 0x80);
        if (++byte == rowBytes)
            byte = 0, ++row;
    }
    return perLoad;
}

// One kernel's row functions, looked up once per picture.
struct RowFunctions {
    RunFn reduce;   // 24-bit pixels to the reduced components
    RunFn compose;  // reduced components to 5-6-5 words
    BiasedCodesFn biasedCodes;
    PackRowsFn packRows;  // null where plain copies do as well
};

// `kernel` must run here.
const RowFunctions& rowFunctions(Kernel kernel) noexcept;

void reduceScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept;
void composeScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept;
void biasedCodesScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, const std::uint8_t* bias) noexcept;

#if defined(__x86_64__) || defined(__i386__)
#define COLOUR_X86_KERNELS 1
void packRowsSsse3(std::uint8_t* dst, const std::uint8_t* src, std::ptrdiff_t stride, std::size_t rowBytes,
                   std::size_t rows) noexcept;
void reduceSsse3(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept;
void composeSsse3(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept;
void biasedCodesSsse3(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, const std::uint8_t* bias) noexcept;
void reduceAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept;
void composeAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept;
void biasedCodesAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, const std::uint8_t* bias) noexcept;
void streamingDone() noexcept;
#endif

// NEON is part of every AArch64 core: these need no run-time check.
#if defined(__aarch64__)
#define COLOUR_NEON_KERNELS 1
void packRowsNeon(std::uint8_t* dst, const std::uint8_t* src, std::ptrdiff_t stride, std::size_t rowBytes,
                  std::size_t rows) noexcept;
void reduceNeon(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept;
void composeNeon(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept;
void biasedCodesNeon(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, const std::uint8_t* bias) noexcept;
#endif

}  // namespace colour::detail
