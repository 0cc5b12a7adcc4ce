// The colour core's two passes against memcpy of the same traffic, libyuv and Qt.
//
// Each benchmark times a pair: the first contestant, then the second, in the same
// iteration, swapping the order every iteration so neither always meets the
// caches the other left. A shared machine slows both alike, so the counter
// x_<second> (the median of the per-iteration ratios first / second) holds where
// times don't. The reported time is the first contestant's. Buffers are filled
// before timing, so page faults stay out (FreshReduce measures them), and both
// contestants' buffers sit on the same kind of pages, named last. Run with
//   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "colour/kernels.h"
#include "colour/picture.h"
#include "colour_pictures.h"
#include "pairs.h"

#ifdef QUILLMERE_BENCH_LIBYUV
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#endif
#ifdef QUILLMERE_BENCH_QT
#include <QImage>
#endif

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench::Block;
using bench::Contestant;
using bench::Pages;
using bench::Pass;
using bench::Picture;
using bench::pictureOf;

// memcpy of `bytesPerPixel` a pixel, on the picture's kind of pages.
Contestant memcpyOf(const Picture& p, double bytesPerPixel)
{
    const auto bytes = std::size_t(double(p.pixels()) * bytesPerPixel);
    auto from = std::make_shared<Block>(bytes, p.pages, 1);
    auto to = std::make_shared<Block>(bytes, p.pages, 2);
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
    auto target = std::make_shared<Block>(p.target.size(), p.pages, 3);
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

// ReducePicture as an Open runs it, into a fresh buffer whose pages are touched
// for the first time, while the previous one is released.
Contestant freshReduce(Picture& p, colour::PixelAllocator allocator, std::string name)
{
    auto state = std::make_shared<colour::PictureState>(allocator);
    return {std::move(name), [&p, state] { state->ReducePicture(p.sourceView()); }};
}

Contestant warmReduce(Picture& p)
{
    return {"warm", [&p] { colour::reduceRows(p.sourceView(), p.reduced.data()); }};
}

using Setup = std::function<std::pair<Contestant, Contestant>(Picture&)>;

// `check` gives the target pixels of the contestant beside ours; a difference is an
// error. A second of the first contestant's time gives enough ratios for a steady median.
void registerPair(const std::string& name, std::int32_t width, std::int32_t height, Pages pages, Setup setup,
                  std::function<std::vector<std::uint8_t>(Picture&)> check = {}, double minSeconds = 1.0)
{
    const std::string fullName = name + "/" + std::to_string(width) + "x" + std::to_string(height) +
                                 (pages == Pages::Huge ? "/huge_pages" : "/small_pages");
    benchmark::RegisterBenchmark(fullName.c_str(), [=](benchmark::State& state) {
        Picture& picture = pictureOf(width, height, pages);
        const auto [first, second] = setup(picture);
        if (check) {
            ours(picture).run();
            if (check(picture) != picture.targetPixels(picture.target.data(), picture.targetStride)) {
                state.SkipWithError((second.name + " gives other pixels than ours").c_str());
                return;
            }
        }
        bench::timePair(state, double(picture.pixels()), first, second);
    })->UseManualTime()->MinTime(minSeconds)->Unit(benchmark::kMillisecond);
}

// The same number of pixels in other shapes against a square, both on huge pages
// as the program's buffers are: one pixel a row costs what a long row does only
// if nothing is paid per row. Each side is reduction plus composition.
constexpr std::int32_t kSquareSide = 6927;  // odd, so every row is padded; its area divides by 3
constexpr std::int32_t kSquareArea = kSquareSide * kSquareSide;

void registerShape(std::int32_t width, std::int32_t height)
{
    const std::string name = "Shape/" + std::to_string(width) + "x" + std::to_string(height) + "-vs-square";
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        Picture& shape = pictureOf(width, height, Pages::Huge);
        Picture& square = pictureOf(kSquareSide, kSquareSide, Pages::Huge);
        bench::timePair(state, double(shape.pixels()), reduceCompose(shape, colour::fastestKernel(), "shape"),
                        reduceCompose(square, colour::fastestKernel(), "square"));
    })->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
}

void registerAll()
{
    for (const auto& [w, h] : {std::pair(1, kSquareArea), std::pair(3, kSquareArea / 3), std::pair(kSquareArea, 1),
                               std::pair(kSquareSide, kSquareSide)})
        registerShape(w, h);

    // 48 megapixels of odd width, and about one megapixel.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{8003, 6000}, {1001, 1000}};
    for (const auto& [w, h] : sizes) {
        // Small pages are what plain allocations get; huge pages what the program's
        // pixel buffers get. Each pair runs on one kind.
        for (const Pages pages : {Pages::Small, Pages::Huge}) {
            // Reduction reads 3 bytes and writes 3 a pixel, composition reads 3 and
            // writes 2: memcpy of 5.5 bytes a pixel moves as many.
            registerPair("ReduceCompose/ours-vs-memcpy", w, h, pages, [](Picture& p) { return std::pair(ours(p), memcpyOf(p, 5.5)); });
#ifdef QUILLMERE_BENCH_LIBYUV
            registerPair("ReduceCompose/ours-vs-libyuv", w, h, pages, [](Picture& p) { return std::pair(ours(p), libyuvOf(p)); },
                         libyuvPixels);
            registerPair("RGB24ToRGB565/libyuv-vs-memcpy", w, h, pages, [](Picture& p) { return std::pair(libyuvOf(p), memcpyOf(p, 5.5)); });
#endif
            registerPair("Reduce/ours-vs-memcpy", w, h, pages, [](Picture& p) {
                return std::pair(Contestant{"ours", [&p] { colour::reduceRows(p.sourceView(), p.reduced.data()); }}, memcpyOf(p, 3));
            });
            registerPair("Compose/ours-vs-memcpy", w, h, pages, [](Picture& p) {
                return std::pair(Contestant{"ours", [&p] { colour::composeRows(p.reduced.data(), p.targetView()); }}, memcpyOf(p, 2.5));
            });
        }
        registerPair("ReduceCompose/scalar-vs-memcpy", w, h, Pages::Small, [](Picture& p) {
            return std::pair(reduceCompose(p, colour::Kernel::Scalar, "scalar"), memcpyOf(p, 5.5));
        });
#ifdef QUILLMERE_BENCH_QT
        // Qt takes twenty times as long, so fewer pairs.
        registerPair("ReduceCompose/ours-vs-qt", w, h, Pages::Small, [](Picture& p) { return std::pair(ours(p), qtOf(p)); }, qtPixels, 0.1);
        registerPair("RGB24ToRGB565/qt-vs-memcpy", w, h, Pages::Small, [](Picture& p) { return std::pair(qtOf(p), memcpyOf(p, 5.5)); }, {}, 0.1);
#endif
        // What fresh pages cost on top of the reduction: ReducePicture allocates anew.
        registerPair("FreshReduce/freestore-vs-warm", w, h, Pages::Small, [](Picture& p) {
            return std::pair(freshReduce(p, colour::freeStoreAllocator(), "freestore"), warmReduce(p));
        });
        registerPair("FreshReduce/hugepages-vs-warm", w, h, Pages::Small, [](Picture& p) {
            return std::pair(freshReduce(p, {bench::mapHugePages, bench::unmapPixels}, "hugepages"), warmReduce(p));
        });
    }
}

// Benchmark's own main runs what is registered by then, as its macros do.
[[maybe_unused]] const bool g_registered = (registerAll(), true);

}  // namespace
