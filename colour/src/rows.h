#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// Walking a picture as few long runs of pixels as its layout allows, so that a
// kernel's set-up (its alignment head and tail, its streaming) is paid per run
// rather than per row: on a picture one pixel wide a row costs a few
// nanoseconds of set-up for a fraction of a nanosecond of work.
namespace colour::detail {

// Copies exactly `bytes` bytes (for a whole row) with a few overlapping unaligned
// moves. `bytes` is the same for every row of a picture, so the branches are
// always predicted; a call to memcpy would cost more than a narrow row.
inline void copyRow(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) noexcept
{
    if (bytes >= 16) {
        for (std::size_t i = 0; i + 16 < bytes; i += 16)
            std::memcpy(dst + i, src + i, 16);
        std::memcpy(dst + bytes - 16, src + bytes - 16, 16);
    } else if (bytes >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + bytes - 8, src + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + bytes - 4, src + bytes - 4, 4);
    } else if (bytes >= 2) {
        std::memcpy(dst, src, 2);
        std::memcpy(dst + bytes - 2, src + bytes - 2, 2);
    } else if (bytes == 1) {
        dst[0] = src[0];
    }
}

// Rows of pixels, each `stride` bytes after the one above it (negative for rows
// stored bottom-up).
template <typename Byte>
struct Rows {
    Byte* top;
    std::ptrdiff_t stride;

    Byte* row(std::int32_t r) const noexcept { return top + r * stride; }
};

// The most pixels a batch of copied rows holds: its copies stay in the
// first-level cache between the copy and the kernel.
constexpr std::size_t kBatchPixels = 4096;

constexpr std::int32_t kAllRows = std::numeric_limits<std::int32_t>::max();

// Calls run(src, dst, pixels, firstRow, inPlace) over every pixel of a width × height
// picture, `kSrcBytes` a pixel in `src` and `kDstBytes` in `dst`, as runs of
// whole rows starting at `firstRow`, each row's pixels directly after the row
// above's. Rows that lie back to back are one run of up to `rowsPerRun` rows
// (a multiple of 8 or kAllRows, or 1 for a run per row). Other rows narrow enough
// are copied in batches through buffers of kBatchPixels (at most `rowsPerRun`
// rows); wider ones are a run each. `inPlace` tells whether `dst` is the
// picture's own memory, where streaming stores may go, or a batch buffer to be
// copied out. Only the pixels of `dst` are written, never the bytes between its rows.
template <std::size_t kSrcBytes, std::size_t kDstBytes, typename Run>
void forEachRun(Rows<const std::uint8_t> src, Rows<std::uint8_t> dst, std::int32_t width, std::int32_t height,
                std::int32_t rowsPerRun, Run&& run)
{
    if (width <= 0 || height <= 0)
        return;
    const auto w = static_cast<std::size_t>(width);
    const std::size_t srcRowBytes = w * kSrcBytes;
    const std::size_t dstRowBytes = w * kDstBytes;
    const bool srcTight = height == 1 || src.stride == static_cast<std::ptrdiff_t>(srcRowBytes);
    const bool dstTight = height == 1 || dst.stride == static_cast<std::ptrdiff_t>(dstRowBytes);

    std::int32_t rows = rowsPerRun;
    if (!srcTight || !dstTight)
        rows = std::min<std::int32_t>(rows, static_cast<std::int32_t>(kBatchPixels / w));
    if (rows <= 1) {
        for (std::int32_t r = 0; r < height; ++r)
            run(src.row(r), dst.row(r), w, r, true);
        return;
    }

    alignas(64) std::uint8_t srcBatch[kBatchPixels * kSrcBytes];
    alignas(64) std::uint8_t dstBatch[kBatchPixels * kDstBytes];
    for (std::int32_t r = 0, n = 0; r < height; r += n) {
        n = std::min(rows, height - r);
        const std::uint8_t* s = src.row(r);
        if (!srcTight) {
            for (std::int32_t i = 0; i < n; ++i)
                copyRow(srcBatch + std::size_t(i) * srcRowBytes, src.row(r + i), srcRowBytes);
            s = srcBatch;
        }
        std::uint8_t* d = dstTight ? dst.row(r) : dstBatch;
        run(s, d, std::size_t(n) * w, r, dstTight);
        if (!dstTight)
            for (std::int32_t i = 0; i < n; ++i)
                copyRow(dst.row(r + i), dstBatch + std::size_t(i) * dstRowBytes, dstRowBytes);
    }
}

}  // namespace colour::detail
