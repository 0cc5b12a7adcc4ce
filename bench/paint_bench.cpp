// Repainting a 320 × 240 picture area: the cost must follow the area, not the picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "classlib/bitmap.h"
#include "pixel_data.h"
#include "stretch.h"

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

}  // namespace

// Width, height, bits per pixel: the area's own size, then a 48-megapixel picture.
BENCHMARK(BM_RepaintArea)
    ->Args({320, 240, 24})
    ->Args({8000, 6000, 24})
    ->Args({320, 240, 16})
    ->Args({8000, 6000, 16})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
