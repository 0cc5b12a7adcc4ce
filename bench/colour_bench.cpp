// The colour core's two passes against memcpy of the same traffic, libyuv and Qt.
//
// Each benchmark times a pair: the first contestant, then the second, in the same
// iteration, swapping the order every iteration so neither always meets the
// caches the other left. A shared machine slows both alike, so the counter
// x_<second> (the median of the per-iteration ratios first / second) holds where
// times don't. The reported time is the first contestant's. Buffers are filled
// before timing, so page faults stay out. Run with
//   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "colour/kernels.h"
#include "colour/picture.h"

#ifdef QUILLMERE_BENCH_LIBYUV
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#endif
#ifdef QUILLMERE_BENCH_QT
#include <QImage>
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A 24-bit source and a 16-bit target with rows padded to four bytes, as bitmaps
// keep them, and the component buffer between them.
struct Picture {
    std::int32_t width, height;
    std::ptrdiff_t sourceStride, targetStride;
    std::vector<std::uint8_t> source, reduced, target;

    Picture(std::int32_t w, std::int32_t h)
        : width(w), height(h), sourceStride((std::ptrdiff_t(w) * 3 + 3) & ~3), targetStride((std::ptrdiff_t(w) * 2 + 3) & ~3),
          source(std::size_t(sourceStride) * std::size_t(h)), reduced(pixels() * 3, 1),
          target(std::size_t(targetStride) * std::size_t(h), 2)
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

    // The target's pixel bytes without the row padding, to compare contestants.
    std::vector<std::uint8_t> targetPixels(const std::uint8_t* top, std::ptrdiff_t stride) const
    {
        std::vector<std::uint8_t> bytes;
        for (std::int32_t r = 0; r < height; ++r)
            bytes.insert(bytes.end(), top + r * stride, top + r * stride + std::ptrdiff_t(width) * 2);
        return bytes;
    }
};

// Building a 48-megapixel picture takes longer than timing it, so each size is built once.
Picture& pictureOf(std::int32_t width, std::int32_t height)
{
    static std::map<std::pair<std::int32_t, std::int32_t>, std::unique_ptr<Picture>> pictures;
    auto& picture = pictures[{width, height}];
    if (!picture)
        picture = std::make_unique<Picture>(width, height);
    return *picture;
}

using Pass = std::function<void()>;

struct Contestant {
    std::string name;
    Pass run;
};

double timed(const Pass& pass)
{
    const auto start = Clock::now();
    pass();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void timePair(benchmark::State& state, std::size_t pixels, const Contestant& first, const Contestant& second)
{
    std::vector<double> ratios;
    double firstSeconds = 0;
    bool firstLeads = true;
    for (auto _ : state) {
        double a = 0, b = 0;
        if (firstLeads) {
            a = timed(first.run);
            b = timed(second.run);
        } else {
            b = timed(second.run);
            a = timed(first.run);
        }
        firstLeads = !firstLeads;
        state.SetIterationTime(a);
        firstSeconds += a;
        ratios.push_back(a / b);
    }
    state.counters["ns_per_px"] = firstSeconds * 1e9 / double(state.iterations()) / double(pixels);
    state.counters["x_" + second.name] = median(ratios);
}

// memcpy moving as many bytes (read plus written) as `bytesPerPixel` × 2 per pixel.
Contestant memcpyOf(std::size_t pixels, double bytesPerPixel)
{
    const auto bytes = std::size_t(double(pixels) * bytesPerPixel);
    auto from = std::make_shared<std::vector<std::uint8_t>>(bytes, 1);
    auto to = std::make_shared<std::vector<std::uint8_t>>(bytes, 2);
    return {"memcpy", [from, to] { std::memcpy(to->data(), from->data(), from->size()); }};
}

Contestant reduceCompose(Picture& p, colour::Kernel kernel, std::string name)
{
    return {std::move(name), [&p, kernel] {
                colour::reduceRows(p.sourceView(), p.reduced.data(), kernel);
                colour::composeRows(p.reduced.data(), p.targetView(), kernel);
            }};
}

Contestant ours(Picture& p) { return reduceCompose(p, colour::fastestKernel(), "ours"); }

#ifdef QUILLMERE_BENCH_LIBYUV
// libyuv has no 24-bit to 5-6-5 conversion; its fastest road goes through ARGB, a
// row at a time so the intermediate row stays in the first-level cache.
Contestant libyuvOf(Picture& p)
{
    auto argbRow = std::make_shared<std::vector<std::uint8_t>>(std::size_t(p.width) * 4);
    auto target = std::make_shared<std::vector<std::uint8_t>>(p.target.size(), 3);
    return {"libyuv", [&p, argbRow, target] {
                for (std::int32_t r = 0; r < p.height; ++r) {
                    libyuv::RGB24ToARGB(p.source.data() + r * p.sourceStride, 0, argbRow->data(), 0, p.width, 1);
                    libyuv::ARGBToRGB565(argbRow->data(), 0, target->data() + r * p.targetStride, 0, p.width, 1);
                }
            }};
}

std::vector<std::uint8_t> libyuvPixels(Picture& p)
{
    std::vector<std::uint8_t> argbRow(std::size_t(p.width) * 4), target(p.target.size());
    for (std::int32_t r = 0; r < p.height; ++r) {
        libyuv::RGB24ToARGB(p.source.data() + r * p.sourceStride, 0, argbRow.data(), 0, p.width, 1);
        libyuv::ARGBToRGB565(argbRow.data(), 0, target.data() + r * p.targetStride, 0, p.width, 1);
    }
    return p.targetPixels(target.data(), p.targetStride);
}
#endif

#ifdef QUILLMERE_BENCH_QT
QImage qtSource(const Picture& p)
{
    return QImage(p.source.data(), p.width, p.height, p.sourceStride, QImage::Format_BGR888);
}

// Qt writes into a picture of its own, fresh each call, as its callers get it.
Contestant qtOf(Picture& p)
{
    return {"qt", [&p] { benchmark::DoNotOptimize(qtSource(p).convertToFormat(QImage::Format_RGB16).constBits()); }};
}

std::vector<std::uint8_t> qtPixels(Picture& p)
{
    const QImage converted = qtSource(p).convertToFormat(QImage::Format_RGB16);
    return p.targetPixels(converted.constBits(), converted.bytesPerLine());
}
#endif

using Setup = std::function<std::pair<Contestant, Contestant>(Picture&)>;

// `check` gives the target pixels of the contestant beside ours; a difference is an error.
void registerPair(const std::string& name, std::int32_t width, std::int32_t height, Setup setup,
                  std::function<std::vector<std::uint8_t>(Picture&)> check = {})
{
    const std::string fullName = name + "/" + std::to_string(width) + "x" + std::to_string(height);
    benchmark::RegisterBenchmark(fullName.c_str(), [=](benchmark::State& state) {
        Picture& picture = pictureOf(width, height);
        const auto [first, second] = setup(picture);
        if (check) {
            ours(picture).run();
            if (check(picture) != picture.targetPixels(picture.target.data(), picture.targetStride)) {
                state.SkipWithError((second.name + " gives other pixels than ours").c_str());
                return;
            }
        }
        timePair(state, picture.pixels(), first, second);
    })->UseManualTime()->MinTime(0.5)->Unit(benchmark::kMillisecond);
}

void registerAll()
{
    // 48 megapixels of odd width, and about one megapixel.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{8003, 6000}, {1001, 1000}};
    for (const auto& [w, h] : sizes) {
        const std::size_t pixels = std::size_t(w) * std::size_t(h);
        // Reduction reads 3 bytes and writes 3 a pixel, composition reads 3 and writes 2:
        // memcpy of 5.5 bytes a pixel moves as many.
        registerPair("ReduceCompose/ours-vs-memcpy", w, h, [=](Picture& p) { return std::pair(ours(p), memcpyOf(pixels, 5.5)); });
        registerPair("ReduceCompose/scalar-vs-memcpy", w, h, [=](Picture& p) {
            return std::pair(reduceCompose(p, colour::Kernel::Scalar, "scalar"), memcpyOf(pixels, 5.5));
        });
        registerPair("Reduce/ours-vs-memcpy", w, h, [=](Picture& p) {
            return std::pair(Contestant{"ours", [&p] { colour::reduceRows(p.sourceView(), p.reduced.data()); }},
                             memcpyOf(pixels, 3));
        });
        registerPair("Compose/ours-vs-memcpy", w, h, [=](Picture& p) {
            return std::pair(Contestant{"ours", [&p] { colour::composeRows(p.reduced.data(), p.targetView()); }},
                             memcpyOf(pixels, 2.5));
        });
#ifdef QUILLMERE_BENCH_LIBYUV
        registerPair("ReduceCompose/ours-vs-libyuv", w, h, [](Picture& p) { return std::pair(ours(p), libyuvOf(p)); }, libyuvPixels);
        registerPair("RGB24ToRGB565/libyuv-vs-memcpy", w, h, [=](Picture& p) { return std::pair(libyuvOf(p), memcpyOf(pixels, 5.5)); });
#endif
#ifdef QUILLMERE_BENCH_QT
        registerPair("ReduceCompose/ours-vs-qt", w, h, [](Picture& p) { return std::pair(ours(p), qtOf(p)); }, qtPixels);
        registerPair("RGB24ToRGB565/qt-vs-memcpy", w, h, [=](Picture& p) { return std::pair(qtOf(p), memcpyOf(pixels, 5.5)); });
#endif
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
