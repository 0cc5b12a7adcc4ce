#include "colour/cuts.h"

#include "cut_codes.h"
#include "diffusion.h"
#include "row_kernels.h"
#include "rows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace colour {
namespace detail {

// The reference for the kernels: each byte with its bias, as (v × a + b) >> 8.
void biasedCodesScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, const std::uint8_t* bias) noexcept
{
    for (std::size_t i = 0; i < 3 * pixels; i += 3) {
        dst[i] = static_cast<std::uint8_t>((src[i] * kCodeMultiplier5 + bias[i]) >> 8);
        dst[i + 1] = static_cast<std::uint8_t>((src[i + 1] * kCodeMultiplier6 + bias[i + 1]) >> 8);
        dst[i + 2] = static_cast<std::uint8_t>((src[i + 2] * kCodeMultiplier5 + bias[i + 2]) >> 8);
    }
}

}  // namespace detail

namespace {

// The codes pass through a buffer in the first-level cache this many pixels at a
// time, on their way from the source to the words.
constexpr std::size_t kChunkPixels = 512;

// A pixel's bias bytes for blue, green and red: its codes come out of
// (v × a + b) >> 8, see cut_codes.h.
struct PixelBias {
    std::uint8_t five, six;
};

constexpr PixelBias orderedBias(int t)
{
    return {detail::kOrderedBiases.five[t], detail::kOrderedBiases.six[t]};
}

// Biases for kChunkPixels pixels and 7 more, so that a chunk may start at any
// column of the 8-column pattern: one pattern for rounding, one per row of the
// 8 × 8 matrix for the ordered cut.
constexpr std::size_t kPatternPixels = kChunkPixels + 7;

struct BiasPatterns {
    std::uint8_t rounded[kPatternPixels * 3];
    std::uint8_t ordered[8][kPatternPixels * 3];
};

constexpr BiasPatterns makeBiasPatterns()
{
    BiasPatterns patterns{};
    for (std::size_t x = 0; x < kPatternPixels; ++x) {
        patterns.rounded[3 * x] = patterns.rounded[3 * x + 2] = detail::kRoundedBias5;
        patterns.rounded[3 * x + 1] = detail::kRoundedBias6;
        for (int y = 0; y < 8; ++y) {
            const PixelBias bias = orderedBias(orderedThreshold(static_cast<std::int32_t>(x), y));
            patterns.ordered[y][3 * x] = patterns.ordered[y][3 * x + 2] = bias.five;
            patterns.ordered[y][3 * x + 1] = bias.six;
        }
    }
    return patterns;
}

constexpr BiasPatterns kBiasPatterns = makeBiasPatterns();

// Pixels from `dst` up to the end of the chunk, chunks ending on 64-byte lines of
// the words, so that streaming stores cover whole lines.
std::size_t chunkAt(const std::uint8_t* dst) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t>(dst);
    return address % 2 != 0 ? kChunkPixels : kChunkPixels - address % 64 / 2;
}

// Cuts runs of pixels for one picture: the kernel's functions and the biases are
// looked up once, and each run goes through the first-level cache in chunks: its
// codes, then its words.
class RunCutter {
public:
    RunCutter(Kernel kernel, Cut cut, bool stream) : m_rows(detail::rowFunctions(kernel)), m_cut(cut), m_stream(stream) {}

    // For runs of whole rows of `width` pixels that start at rows counted in
    // multiples of 8: the ordered cut's biases for 8 such rows, as few of them as
    // kBatchPixels holds. Returns the rows a run may hold.
    std::int32_t prepareRuns(std::int32_t width)
    {
        if (m_cut != Cut::Ordered)
            return detail::kAllRows;
        const auto w = static_cast<std::size_t>(width);
        m_width = w;
        if (w == 0 || w > detail::kBatchPixels / 8)
            return 1;
        const std::size_t rows = detail::kBatchPixels / w / 8 * 8;
        m_runBias.resize(rows * w * 3);
        for (std::size_t y = 0; y < rows; ++y)
            std::copy_n(kBiasPatterns.ordered[y % 8], w * 3, m_runBias.data() + y * w * 3);
        return static_cast<std::int32_t>(rows);
    }

    // `pixels` pixels from the start of row `y`: one row, or whole rows of the
    // width prepareRuns() was given from a row counted in multiples of 8.
    // Single rows take their row of the pattern, however the picture is walked.
    void run(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, std::int32_t y, bool inPlace) const noexcept
    {
        const bool stream = m_stream && inPlace;
        const bool wholeRows = !m_runBias.empty() && pixels > m_width;
        alignas(64) std::uint8_t codes[kChunkPixels * 3];
        for (std::size_t done = 0, n = 0; done < pixels; done += n) {
            n = std::min(pixels - done, chunkAt(dst + 2 * done));
            const std::uint8_t* s = src + 3 * done;
            if (stream)  // more source lines on their way than the kernels' loads would ask for
                for (std::size_t line = 0; line < 3 * n; line += 64)
                    __builtin_prefetch(s + 3 * kChunkPixels + line);
            switch (m_cut) {
            case Cut::Rounded:
                m_rows.biasedCodes(s, codes, n, kBiasPatterns.rounded);
                break;
            case Cut::Ordered:
                m_rows.biasedCodes(s, codes, n,
                                   wholeRows ? m_runBias.data() + 3 * done
                                             : kBiasPatterns.ordered[y & 7] + 3 * (done % 8));
                break;
            default:
                m_rows.reduce(s, codes, n, false);
                break;
            }
            m_rows.compose(codes, dst + 2 * done, n, stream);
        }
    }

private:
    const detail::RowFunctions& m_rows;
    Cut m_cut;
    bool m_stream;
    std::size_t m_width = 0;
    std::vector<std::uint8_t> m_runBias;
};

}  // namespace

void cutRowWith(Kernel kernel, Stores stores, Cut cut, const std::uint8_t* src, std::uint8_t* dst, std::int32_t width,
                std::int32_t y) noexcept
{
    if (cut == Cut::Diffusion)  // a picture of one row needs no row of error
        return detail::diffusePicture({width, 1, src, 0}, {width, 1, dst, 0}, kernel);
    // No run biases are prepared, so nothing is allocated.
    const RunCutter cutter(kernel, cut, stores == Stores::Streaming);
    cutter.run(src, dst, static_cast<std::size_t>(width), y, true);
}

void cutPicture(const SourceView& source, const TargetView& target, Cut cut, Kernel kernel)
{
    if (target.width != source.width || target.height != source.height)
        throw std::invalid_argument("target size differs from the picture's");
    if (cut == Cut::Diffusion)
        return detail::diffusePicture(source, target, kernel);

    const std::size_t targetBytes = std::size_t(target.width) * 2 * std::size_t(target.height);
    const bool stream = targetBytes > detail::kStreamingBytes;
    RunCutter cutter(kernel, cut, stream);
    const std::int32_t rowsPerRun = cutter.prepareRuns(source.width);
    detail::forEachRun<3, 2>({source.top, source.stride}, {target.top, target.stride}, source.width, source.height,
                             rowsPerRun, detail::rowFunctions(kernel).packRows,
                             [&](const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::int32_t y, bool inPlace) {
                                 cutter.run(src, dst, n, y, inPlace);
                             });
    if (stream)
        streamingDone();
}

}  // namespace colour
