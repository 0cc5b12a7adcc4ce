#pragma once

// Pictures for the colour core's benchmarks: 24-bit sources of noise, component
// buffers and 16-bit targets, on the kind of pages asked for, built once each.

#include "colour/picture.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

namespace bench {

// Pixel memory in whole 2 MiB blocks on 2 MiB boundaries, with transparent huge
// pages asked for or refused, so every contestant of a pair gets the same kind.
enum class Pages { Small, Huge };

constexpr std::size_t kHugePage = std::size_t(2) << 20;

inline std::size_t mappedBytes(std::size_t bytes)
{
    return std::max(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage);
}

inline std::uint8_t* mapPixels(std::size_t bytes, Pages pages)
{
    const std::size_t size = mappedBytes(bytes);
    // Map one block more and trim both ends to reach a 2 MiB boundary.
    void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const auto aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    madvise(reinterpret_cast<void*>(aligned), size, pages == Pages::Huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    return reinterpret_cast<std::uint8_t*>(aligned);
}

inline void unmapPixels(std::uint8_t* pixels, std::size_t bytes) noexcept
{
    munmap(pixels, mappedBytes(bytes));
}

inline std::uint8_t* mapHugePages(std::size_t bytes)
{
    return mapPixels(bytes, Pages::Huge);
}

// A buffer filled before timing, so no page is touched for the first time inside it.
class Block {
public:
    Block(std::size_t bytes, Pages pages, std::uint8_t fill) : m_data(mapPixels(bytes, pages)), m_size(bytes)
    {
        std::memset(m_data, fill, bytes);
    }
    ~Block() { unmapPixels(m_data, m_size); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    std::uint8_t* m_data;
    std::size_t m_size;
};

// A 24-bit source and a 16-bit target with rows padded to four bytes, as bitmaps
// keep them, and the component buffer between them.
struct Picture {
    std::int32_t width, height;
    std::ptrdiff_t sourceStride, targetStride;
    Pages pages;
    Block source, reduced, target;

    Picture(std::int32_t w, std::int32_t h, Pages kind)
        : width(w), height(h), sourceStride((std::ptrdiff_t(w) * 3 + 3) & ~3), targetStride((std::ptrdiff_t(w) * 2 + 3) & ~3),
          pages(kind), source(std::size_t(sourceStride) * std::size_t(h), kind, 0), reduced(pixels() * 3, kind, 1),
          target(std::size_t(targetStride) * std::size_t(h), kind, 2)
    {
        std::uint32_t x = 0x12345678;
        for (std::size_t i = 0; i < source.size(); ++i) {
            x = x * 1664525u + 1013904223u;
            source.data()[i] = std::uint8_t(x >> 24);
        }
    }
    colour::SourceView sourceView() const { return {width, height, source.data(), sourceStride}; }
    colour::TargetView targetView() const { return {width, height, target.data(), targetStride}; }
    std::size_t pixels() const { return std::size_t(width) * std::size_t(height); }

    // The target's pixel bytes without the row padding, to compare contestants.
    std::vector<std::uint8_t> targetPixels(const std::uint8_t* top, std::ptrdiff_t stride) const
    {
        std::vector<std::uint8_t> bytes;
        for (std::int32_t r = 0; r < height; ++r)
            bytes.insert(bytes.end(), top + r * stride, top + r * stride + std::ptrdiff_t(width) * 2);
        return bytes;
    }
};

// Building a 48-megapixel picture takes longer than timing it, so each is built once.
inline Picture& pictureOf(std::int32_t width, std::int32_t height, Pages pages)
{
    static std::map<std::tuple<std::int32_t, std::int32_t, Pages>, std::unique_ptr<Picture>> pictures;
    auto& picture = pictures[{width, height, pages}];
    if (!picture)
        picture = std::make_unique<Picture>(width, height, pages);
    return *picture;
}

}  // namespace bench
