// The two passes of the colour core against memcpy of the same traffic.
//
// Each iteration times the pass and a memcpy that moves as many bytes (read plus
// write) back to back, so the ratio holds on a busy machine; the counters
// report the pass's ns per pixel and the median of the per-iteration ratios.
#include "colour/picture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Picture {
    std::int32_t width, height;
    std::ptrdiff_t sourceStride, targetStride;
    std::vector<std::uint8_t> source, target;

    Picture(std::int32_t w, std::int32_t h)
        : width(w), height(h), sourceStride((std::ptrdiff_t(w) * 3 + 3) & ~3), targetStride((std::ptrdiff_t(w) * 2 + 3) & ~3),
          source(std::size_t(sourceStride) * std::size_t(h)), target(std::size_t(targetStride) * std::size_t(h))
    {
        std::uint32_t x = 0x12345678;
        for (auto& b : source) {
            x = x * 1664525u + 1013904223u;
            b = std::uint8_t(x >> 24);
        }
    }
    colour::SourceView sourceView() const { return {width, height, source.data(), sourceStride}; }
    colour::TargetView targetView() { return {width, height, target.data(), targetStride}; }
    std::size_t pixels() const { return std::size_t(width) * std::size_t(height); }
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Times `pass` against memcpy of `copyBytes`, recording the pass's time as the iteration's.
template <typename Pass>
void runAgainstMemcpy(benchmark::State& state, const Picture& picture, std::size_t copyBytes, Pass pass)
{
    std::vector<std::uint8_t> from(copyBytes, 1), to(copyBytes, 2);
    std::vector<double> ratios;
    double passSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        pass();
        const auto t1 = Clock::now();
        std::memcpy(to.data(), from.data(), copyBytes);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        state.SetIterationTime(seconds(t1 - t0));
        passSeconds += seconds(t1 - t0);
        ratios.push_back(seconds(t1 - t0) / seconds(t2 - t1));
    }
    state.counters["ns_per_px"] = passSeconds * 1e9 / double(state.iterations()) / double(picture.pixels());
    state.counters["x_memcpy"] = median(ratios);
}

void BM_Reduce(benchmark::State& state)
{
    const Picture picture(std::int32_t(state.range(0)), std::int32_t(state.range(1)));
    std::vector<std::uint8_t> reduced(picture.pixels() * 3, 0);
    const std::size_t rowBytes = std::size_t(picture.width) * 3;
    // 3 bytes read and 3 written per pixel: memcpy of 3 bytes per pixel moves as much.
    runAgainstMemcpy(state, picture, picture.pixels() * 3, [&] {
        const colour::SourceView view = picture.sourceView();
        for (std::int32_t r = 0; r < view.height; ++r)
            colour::reduceRow(view.row(r), reduced.data() + std::size_t(r) * rowBytes, view.width);
        benchmark::DoNotOptimize(reduced.data());
    });
}

void BM_Compose(benchmark::State& state)
{
    Picture picture(std::int32_t(state.range(0)), std::int32_t(state.range(1)));
    colour::PictureState reduced;
    reduced.ReducePicture(picture.sourceView());
    colour::ComposePicture(reduced, picture.targetView());
    // 3 bytes read and 2 written per pixel: memcpy of 2.5 bytes per pixel moves as much.
    runAgainstMemcpy(state, picture, picture.pixels() * 5 / 2, [&] {
        colour::ComposePicture(reduced, picture.targetView());
        benchmark::DoNotOptimize(picture.target.data());
    });
}

BENCHMARK(BM_Reduce)->Args({8003, 6000})->Args({1000, 1000})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compose)->Args({8003, 6000})->Args({1000, 1000})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
