#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "row_kernels.h"

// Walking a picture as few long runs of pixels as its layout allows, so that a
// kernel's set-up (its alignment head and tail, its streaming) is paid per run
// rather than per row: on a picture one pixel wide a row costs a few
// nanoseconds of set-up for a fraction of a nanosecond of work.
namespace colour::detail {

// Copies exactly `bytes` bytes (for a whole row) with a few overlapping unaligned
// moves, so a row of any width costs no call.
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

// Copies `rows` rows of `bytes` bytes, each `srcStride` bytes after the one
// before, to rows `dstStride` bytes apart.
using CopyRows = void (*)(std::uint8_t* dst, std::ptrdiff_t dstStride, const std::uint8_t* src, std::ptrdiff_t srcStride,
                          std::size_t rows, std::size_t bytes) noexcept;

// Rows of kBytes, known here, are a move or two each: on a picture a pixel or two
// wide a row costs about as much as a pixel does.
template <std::size_t kBytes>
void copyRowsOf(std::uint8_t* dst, std::ptrdiff_t dstStride, const std::uint8_t* src, std::ptrdiff_t srcStride,
                std::size_t rows, std::size_t) noexcept
{
    // Four rows a step, their places from the first's, so a row is its moves alone.
    const std::ptrdiff_t dst2 = 2 * dstStride, dst3 = 3 * dstStride, src2 = 2 * srcStride, src3 = 3 * srcStride;
    std::size_t i = 0;
    for (; i + 4 <= rows; i += 4, dst += 4 * dstStride, src += 4 * srcStride) {
        std::memcpy(dst, src, kBytes);
        std::memcpy(dst + dstStride, src + srcStride, kBytes);
        std::memcpy(dst + dst2, src + src2, kBytes);
        std::memcpy(dst + dst3, src + src3, kBytes);
    }
    for (; i < rows; ++i, dst += dstStride, src += srcStride)
        std::memcpy(dst, src, kBytes);
}

inline void copyRowsOfAnySize(std::uint8_t* dst, std::ptrdiff_t dstStride, const std::uint8_t* src, std::ptrdiff_t srcStride,
                              std::size_t rows, std::size_t bytes) noexcept
{
    for (std::size_t i = 0; i < rows; ++i, dst += dstStride, src += srcStride)
        copyRow(dst, src, bytes);
}

// Copies rows of exactly `bytes` bytes.
inline CopyRows exactRowCopy(std::size_t bytes) noexcept
{
    switch (bytes) {
    case 1: return copyRowsOf<1>;
    case 2: return copyRowsOf<2>;
    case 3: return copyRowsOf<3>;
    case 4: return copyRowsOf<4>;
    case 6: return copyRowsOf<6>;
    case 8: return copyRowsOf<8>;
    case 9: return copyRowsOf<9>;
    case 10: return copyRowsOf<10>;
    case 12: return copyRowsOf<12>;
    case 14: return copyRowsOf<14>;
    case 15: return copyRowsOf<15>;
    case 16: return copyRowsOf<16>;
    default: return copyRowsOfAnySize;
    }
}

// Bytes a row copy may read and write past a row of `bytes` bytes: the narrowest
// rows are copied in one move of 4, 8 or 16 bytes each, the next row's copy
// writing over what the move put past the row.
inline std::size_t roundedRowBytes(std::size_t bytes) noexcept
{
    return bytes <= 4 ? 4 : bytes <= 8 ? 8 : bytes <= 16 ? 16 : bytes;
}

inline CopyRows roundedRowCopy(std::size_t bytes) noexcept
{
    switch (roundedRowBytes(bytes)) {
    case 4: return copyRowsOf<4>;
    case 8: return copyRowsOf<8>;
    case 16: return copyRowsOf<16>;
    default: return copyRowsOfAnySize;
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

// Rows of more than kBatchPixels / kFewestBatchRows pixels (256) are run one by
// one: copying them would cost more than their kernel's set-up.
constexpr std::int32_t kFewestBatchRows = 16;

constexpr std::int32_t kAllRows = std::numeric_limits<std::int32_t>::max();

// Calls run(src, dst, pixels, firstRow, inPlace) over every pixel of a width × height
// picture, `kSrcBytes` a pixel in `src` and `kDstBytes` in `dst`, as runs of
// whole rows starting at `firstRow`, each row's pixels directly after the row
// above's. Rows that lie back to back are one run of up to `rowsPerRun` rows
// (a multiple of 8 or kAllRows, or 1 for a run per row). Other rows narrow enough
// are copied in batches through buffers of kBatchPixels (at most `rowsPerRun`
// rows, at least kFewestBatchRows); wider ones are a run each. `inPlace` tells whether `dst` is the
// picture's own memory, where streaming stores may go, or a batch buffer to be
// copied out. Only the pixels of `dst` are written, never the bytes between its
// rows. `packRows`, when not null, copies source rows of 16 bytes or fewer.
template <std::size_t kSrcBytes, std::size_t kDstBytes, typename Run>
void forEachRun(Rows<const std::uint8_t> src, Rows<std::uint8_t> dst, std::int32_t width, std::int32_t height,
                std::int32_t rowsPerRun, PackRowsFn packRows, Run&& run)
{
    if (width <= 0 || height <= 0)
        return;
    const auto w = static_cast<std::size_t>(width);
    const std::size_t srcRowBytes = w * kSrcBytes;
    const std::size_t dstRowBytes = w * kDstBytes;
    const bool srcTight = height == 1 || src.stride == static_cast<std::ptrdiff_t>(srcRowBytes);
    const bool dstTight = height == 1 || dst.stride == static_cast<std::ptrdiff_t>(dstRowBytes);

    std::int32_t rows = rowsPerRun;
    if (!srcTight || !dstTight) {
        rows = std::min<std::int32_t>(rows, static_cast<std::int32_t>(kBatchPixels / w));
        if (rows < kFewestBatchRows)  // wide enough to pay a kernel's set-up once a row
            rows = 1;
    }
    if (rows <= 1) {
        for (std::int32_t r = 0; r < height; ++r)
            run(src.row(r), dst.row(r), w, r, true);
        return;
    }

    // A row's copy into the batch may read up to roundedRowBytes() from the row's
    // start, which is only safe where that stays within the picture: the rows
    // end at the start of the highest row plus a row.
    const std::size_t srcStep = static_cast<std::size_t>(src.stride < 0 ? -src.stride : src.stride);
    const bool pack = packRows != nullptr && srcStep >= srcRowBytes && srcStep <= 16;
    const std::size_t readBytes = pack ? 16 : roundedRowBytes(srcRowBytes);
    const CopyRows gather = roundedRowCopy(srcRowBytes), gatherExactly = exactRowCopy(srcRowBytes);
    const CopyRows scatter = exactRowCopy(dstRowBytes);
    const std::uint8_t* srcEnd = std::max(src.row(0), src.row(height - 1)) + srcRowBytes;

    alignas(64) std::uint8_t srcBatch[kBatchPixels * kSrcBytes + 16];
    alignas(64) std::uint8_t dstBatch[kBatchPixels * kDstBytes];
    for (std::int32_t r = 0, n = 0; r < height; r += n) {
        n = std::min(rows, height - r);
        const std::uint8_t* s = src.row(r);
        if (!srcTight) {
            const auto rowPitch = static_cast<std::ptrdiff_t>(srcRowBytes);
            if (std::max(src.row(r), src.row(r + n - 1)) + readBytes > srcEnd)
                gatherExactly(srcBatch, rowPitch, s, src.stride, std::size_t(n), srcRowBytes);
            else if (pack)
                packRows(srcBatch, s, src.stride, srcRowBytes, std::size_t(n));
            else
                gather(srcBatch, rowPitch, s, src.stride, std::size_t(n), srcRowBytes);
            s = srcBatch;
        }
        std::uint8_t* d = dstTight ? dst.row(r) : dstBatch;
        run(s, d, std::size_t(n) * w, r, dstTight);
        if (!dstTight)
            scatter(dst.row(r), dst.stride, dstBatch, static_cast<std::ptrdiff_t>(dstRowBytes), std::size_t(n), dstRowBytes);
    }
}

}  // namespace colour::detail
