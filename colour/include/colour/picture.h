#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace colour {

// A 24-bit picture read row by row: each row starts with width × 3 bytes of
// blue, green, red. Rows may be padded; `stride` is the distance in bytes from
// one row to the next (negative for rows stored bottom-up).
struct SourceView {
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint8_t* top = nullptr;  // row 0, the top row
    std::ptrdiff_t stride = 0;

    const std::uint8_t* row(std::int32_t r) const noexcept { return top + r * stride; }
};

// A 16-bit picture written row by row: each row starts with width little-endian
// words. Padding after them is never touched.
struct TargetView {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t* top = nullptr;  // row 0, the top row
    std::ptrdiff_t stride = 0;

    std::uint8_t* row(std::int32_t r) const noexcept { return top + r * stride; }
};

// Where the component buffer's memory comes from. The free store is the default;
// a platform layer can give one that backs large buffers with huge pages, as the
// first write to fresh small pages costs far more than the reduction itself.
struct PixelAllocator {
    // `bytes` bytes, not null even for 0; throws when out of memory (std::bad_alloc,
    // or the allocator's own exception).
    std::uint8_t* (*allocate)(std::size_t bytes);
    // Gives back a block that `allocate` returned for the same `bytes`.
    void (*release)(std::uint8_t* pixels, std::size_t bytes) noexcept;
};

// new[] and delete[].
PixelAllocator freeStoreAllocator() noexcept;

// The opened picture with each pixel cut to 5-6-5 precision: blue, green and red
// in separate bytes (5, 6 and 5 low bits), rows top-down with no padding.
class PictureState {
public:
    PictureState() noexcept : PictureState(freeStoreAllocator()) {}
    // Every buffer of this state comes from `allocator`.
    explicit PictureState(PixelAllocator allocator) noexcept : m_allocator(allocator), m_pixels(nullptr, {allocator, 0}) {}

    // The allocator this state was made with, for a state built aside to replace it.
    PixelAllocator allocator() const noexcept { return m_allocator; }

    std::int32_t PictureWidth() const noexcept { return m_width; }
    std::int32_t PictureHeight() const noexcept { return m_height; }

    // All width × height × 3 component bytes; no buffer (null) before the first picture.
    std::span<const std::uint8_t> ReducedPixels() const noexcept { return {m_pixels.get(), m_size}; }

    // Replaces the state with the reduced components of `source`. A failure
    // (the allocator's exception, std::length_error) leaves the previous state as it was.
    void ReducePicture(const SourceView& source);

private:
    struct Release {
        PixelAllocator allocator;
        std::size_t bytes;
        void operator()(std::uint8_t* pixels) const noexcept { allocator.release(pixels, bytes); }
    };

    PixelAllocator m_allocator;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::unique_ptr<std::uint8_t[], Release> m_pixels;
    std::size_t m_size = 0;
};

// Bytes needed for width × height pixels of `bytesPerPixel`, computed in 64 bits;
// throws std::length_error for negative sizes or sizes that don't fit in memory.
std::size_t pixelBytes(std::int32_t width, std::int32_t height, int bytesPerPixel);

// The 5-6-5 word of one pixel: red in bits 15–11, green in 10–5, blue in 4–0.
constexpr std::uint16_t Pack565(std::uint8_t b5, std::uint8_t g6, std::uint8_t r5) noexcept
{
    const auto high = static_cast<std::uint8_t>((r5 << 3) | (g6 >> 3));
    const auto low = static_cast<std::uint8_t>((g6 << 5) | b5);
    return static_cast<std::uint16_t>(high * 256 + low);
}

// Writes every pixel of `target` from `state`; the sizes must match
// (std::invalid_argument otherwise). Padding bytes of the rows stay untouched.
void ComposePicture(const PictureState& state, const TargetView& target);

}  // namespace colour
