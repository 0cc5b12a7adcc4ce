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
#include "pairs.h"

#ifdef QUILLMERE_BENCH_LIBYUV
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#endif
#ifdef QUILLMERE_BENCH_QT
#include <QImage>
#endif

#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {


// Pixel memory in whole 2 MiB blocks on 2 MiB boundaries, with transparent huge
// pages asked for or refused, so every contestant of a pair gets the same kind.
enum class Pages { Small, Huge };

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t mappedBytes(std::size_t bytes)
{
    return std::max(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage);
}

std::uint8_t* mapPixels(std::size_t bytes, Pages pages)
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

void unmapPixels(std::uint8_t* pixels, std::size_t bytes) noexcept
{
    munmap(pixels, mappedBytes(bytes));
}

std::uint8_t* mapHugePages(std::size_t bytes)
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
Picture& pictureOf(std::int32_t width, std::int32_t height, Pages pages)
{
    static std::map<std::tuple<std::int32_t, std::int32_t, Pages>, std::unique_ptr<Picture>> pictures;
    auto& picture = pictures[{width, height, pages}];
    if (!picture)
        picture = std::make_unique<Picture>(width, height, pages);
    return *picture;
}

using bench::Contestant;
using bench::Pass;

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

void registerAll()
{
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
            return std::pair(freshReduce(p, {mapHugePages, unmapPixels}, "hugepages"), warmReduce(p));
        });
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
