#pragma once

#include <cstddef>
#include <cstdint>

// The row kernels behind the dispatch in kernels.cpp; counts are in pixels.
namespace colour::detail {

void reduceScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept;
void composeScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept;

#if defined(__x86_64__) || defined(__i386__)
#define COLOUR_X86_KERNELS 1
// `stream` asks for non-temporal stores; the kernel falls back to cached stores
// where the target can't be aligned for them. streamingDone() orders them.
void reduceSsse3(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept;
void composeSsse3(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept;
void reduceAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept;
void composeAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept;
void streamingDone() noexcept;
#endif

}  // namespace colour::detail
