// Repainting a 320 × 240 picture area, and a side of the compare window: the
// cost must follow what is on screen, not the picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/bitmap.h"
#include "pairs.h"
#include "pixel_data.h"
#include "stretch.h"
#include "views/compare_view.h"

namespace {

constexpr int kAreaWidth = 320;
constexpr int kAreaHeight = 240;

// A picture with every byte written, so no page is left shared and untouched.
std::unique_ptr<classlib::TBitmap> makePicture(int width, int height, classlib::TPixelFormat format)
{
    auto bitmap = std::make_unique<classlib::TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->ScanLine(y);
        for (std::ptrdiff_t i = 0; i < bitmap->RowBytes(); ++i)
            row[i] = static_cast<std::uint8_t>(i * 7 + y * 13);
    }
    return bitmap;
}

void BM_RepaintArea(benchmark::State& state)
{
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    const auto format = state.range(2) == 16 ? classlib::pf16bit : classlib::pf24bit;
    const auto picture = makePicture(width, height, format);
    const std::shared_ptr<const classlib::PixelData> pixels = picture->Pixels();
    std::vector<std::uint32_t> screen(kAreaWidth * kAreaHeight);
    const classlib::PaintRegion region{0, 0, kAreaWidth, kAreaHeight, screen.data(), kAreaWidth};
    for (auto _ : state) {
        classlib::paintStretched(*pixels, kAreaWidth, kAreaHeight, region, false);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.counters["area_px/s"] =
        benchmark::Counter(double(kAreaWidth) * kAreaHeight, benchmark::Counter::kIsIterationInvariantRate);
}

// The compare window's two sides, each 320 × 240, painting a picture of
// range(0) × range(1) at level range(2), against the same for a 320 × 240
// picture at 1:1: on screen, both fill every pixel of both sides.
void BM_CompareSides(benchmark::State& state)
{
    using namespace classlib::compare;
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    const auto level = static_cast<int>(state.range(2));
    const auto sessionOf = [](const classlib::TBitmap& source, const classlib::TBitmap& converted, int at) {
        auto session = std::make_unique<Session>();
        session->setPictures(source.Pixels(), converted.Pixels());
        session->resize({kAreaWidth, kAreaHeight});
        session->zoomTo(at, {kAreaWidth / 2.0, kAreaHeight / 2.0});
        return session;
    };
    const auto source = makePicture(width, height, classlib::pf24bit);
    const auto converted = makePicture(width, height, classlib::pf16bit);
    const auto smallSource = makePicture(kAreaWidth, kAreaHeight, classlib::pf24bit);
    const auto smallConverted = makePicture(kAreaWidth, kAreaHeight, classlib::pf16bit);
    const auto large = sessionOf(*source, *converted, level);
    const auto small = sessionOf(*smallSource, *smallConverted, 0);
    std::vector<std::uint32_t> screen(kAreaWidth * kAreaHeight);
    const classlib::PaintRegion region{0, 0, kAreaWidth, kAreaHeight, screen.data(), kAreaWidth};
    const auto paintBoth = [&](const Session& session) {
        return [&] {
            session.paint(Side::source, region, 0xFF808080);
            session.paint(Side::converted, region, 0xFF808080);
            benchmark::DoNotOptimize(screen.data());
        };
    };
    bench::timePair(state, 2.0 * kAreaWidth * kAreaHeight, {"picture", paintBoth(*large)},
                    {"320x240_at_1to1", paintBoth(*small)});
}

}  // namespace

// Width, height, level: 48 megapixels at 1:1, at 1/16 and at 64x.
BENCHMARK(BM_CompareSides)
    ->Args({8000, 6000, 0})
    ->Args({8000, 6000, -4})
    ->Args({8000, 6000, 6})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Width, height, bits per pixel: the area's own size, then a 48-megapixel picture.
BENCHMARK(BM_RepaintArea)
    ->Args({320, 240, 24})
    ->Args({8000, 6000, 24})
    ->Args({320, 240, 16})
    ->Args({8000, 6000, 16})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
