// The cuts against the exact cut's reduction (diffusion also by the scalar
// kernel, and by AVX2's where AVX-512's is there), and each cut on pictures one
// and three pixels wide and one row high against the same cut on a square of as
// many pixels. 48 megapixels, on huge pages as the program's buffers are.
//
// Each benchmark times a pair back to back in each iteration, the order swapping
// every time; the counter x_<second> is the median of the per-iteration ratios
// first / second, which holds on a busy machine where times don't. Run with
//   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "colour/cuts.h"
#include "colour/kernels.h"
#include "colour_pictures.h"
#include "pairs.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

using bench::Contestant;
using bench::Pages;
using bench::Picture;
using bench::pictureOf;

struct NamedCut {
    colour::Cut cut;
    const char* name;
};

constexpr NamedCut kCuts[] = {{colour::Cut::Exact, "exact"},
                              {colour::Cut::Rounded, "rounded"},
                              {colour::Cut::Ordered, "ordered"},
                              {colour::Cut::Diffusion, "diffusion"}};

Contestant cutOf(Picture& p, colour::Cut cut, std::string name, colour::Kernel kernel = colour::fastestKernel())
{
    return {std::move(name), [&p, cut, kernel] { colour::cutPicture(p.sourceView(), p.targetView(), cut, kernel); }};
}

// What Open runs on every picture: the reduction into the component buffer.
Contestant reductionOf(Picture& p)
{
    return {"reduction", [&p] { colour::reduceRows(p.sourceView(), p.reduced.data()); }};
}

constexpr std::int32_t kSquareSide = 6927;  // odd, so every row is padded; its area divides by 3
constexpr std::int32_t kSquareArea = kSquareSide * kSquareSide;

void registerAll()
{
    for (const NamedCut& c : kCuts) {
        const std::string name = std::string("Cut/") + c.name + "-vs-reduction/8003x6000";
        benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& state) {
            Picture& picture = pictureOf(8003, 6000, Pages::Huge);
            bench::timePair(state, double(picture.pixels()), cutOf(picture, c.cut, c.name), reductionOf(picture));
        })->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
    }
    // Diffusion by the scalar kernel, which every processor runs, and by AVX2's
    // where AVX-512's is the fastest.
    const std::pair<const char*, colour::Kernel> others[] = {{"scalar", colour::Kernel::Scalar}, {"avx2", colour::Kernel::Avx2}};
    for (const auto& [kernelName, kernel] : others) {
        if (!colour::kernelRuns(kernel) || kernel == colour::fastestKernel())
            continue;
        const std::string name = std::string("Cut/diffusion-") + kernelName + "-vs-reduction/8003x6000";
        benchmark::RegisterBenchmark(name.c_str(), [kernel = kernel, name](benchmark::State& state) {
            Picture& picture = pictureOf(8003, 6000, Pages::Huge);
            bench::timePair(state, double(picture.pixels()), cutOf(picture, colour::Cut::Diffusion, name, kernel),
                            reductionOf(picture));
        })->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
    }
    for (const NamedCut& c : kCuts) {
        if (c.cut == colour::Cut::Exact)
            continue;
        for (const auto& [w, h] : {std::pair(1, kSquareArea), std::pair(3, kSquareArea / 3), std::pair(kSquareArea, 1)}) {
            const std::string name = std::string("CutShape/") + c.name + "/" + std::to_string(w) + "x" + std::to_string(h) +
                                     "-vs-square";
            benchmark::RegisterBenchmark(name.c_str(), [c, w = w, h = h](benchmark::State& state) {
                Picture& shape = pictureOf(w, h, Pages::Huge);
                Picture& square = pictureOf(kSquareSide, kSquareSide, Pages::Huge);
                bench::timePair(state, double(shape.pixels()), cutOf(shape, c.cut, "shape"), cutOf(square, c.cut, "square"));
            })->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
        }
    }
}

// Benchmark's own main runs what is registered by then, as its macros do.
[[maybe_unused]] const bool g_registered = (registerAll(), true);

}  // namespace
