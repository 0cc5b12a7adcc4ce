// The C writer against raw words: a 4000 × 3000 picture's words written as a C
// header and as raw words, each into memory as a file's pages would take them.
// The header is about four times the bytes; the writer should keep its time
// within four times the raw words', and make at least 400 MB of text a second
// (bytes_per_second of the header).
//
// Each benchmark times a pair back to back in each iteration, the order swapping
// every time; the counter x_<second> is the median of the per-iteration ratios
// first / second, which holds on a busy machine where times don't. Run with
//   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <graphics/bitmap.h>
#include <graphics/word_file.h>

#include "pairs.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::Contestant;
using classlib::WordFormat;
using classlib::WordOptions;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Words of noise, so no digit pattern repeats.
const classlib::TBitmap& picture()
{
    static const auto words = [] {
        auto bitmap = std::make_unique<classlib::TBitmap>();
        bitmap->SetPixelFormat(classlib::pf16bit);
        bitmap->SetHeight(kHeight);
        bitmap->SetWidth(kWidth);
        std::mt19937 random(1);
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = bitmap->ScanLine(y);
            for (int i = 0; i < 2 * kWidth; ++i)
                row[i] = static_cast<std::uint8_t>(random());
        }
        return bitmap;
    }();
    return *words;
}

// Where the bytes go: one buffer, touched before timing, written front to back.
struct Pages {
    std::vector<char> bytes = std::vector<char>(std::size_t{120} << 20, 1);
    std::size_t end = 0;
};

Contestant writing(Pages& pages, WordFormat format, const WordOptions& options, std::string name)
{
    return {std::move(name), [&pages, format, options] {
                pages.end = 0;
                classlib::WriteWords(
                    picture(), format, {"picture", "picture.bmp"},
                    [&pages](const void* bytes, std::size_t count) {
                        std::memcpy(pages.bytes.data() + pages.end, bytes, count);
                        pages.end += count;
                    },
                    options);
                benchmark::DoNotOptimize(pages.bytes.data());
            }};
}

std::size_t bytesOf(WordFormat format, const WordOptions& options)
{
    std::size_t total = 0;
    classlib::WriteWords(
        picture(), format, {"picture", "picture.bmp"}, [&total](const void*, std::size_t count) { total += count; },
        options);
    return total;
}

void registerAll()
{
    struct Pair {
        const char* name;
        WordOptions options;
        WordFormat raw;
    };
    const Pair pairs[] = {
        {"CWriter/header-vs-raw-le/4000x3000", {}, WordFormat::rawLittleEndian},
        {"CWriter/header-bgr-swapped-vs-raw-be-bgr/4000x3000", {colour::Cut::Exact, true, true},
         WordFormat::rawBigEndian},
    };
    for (const Pair& p : pairs) {
        benchmark::RegisterBenchmark(p.name, [p](benchmark::State& state) {
            static Pages header, raw;
            const WordOptions rawOptions{colour::Cut::Exact, p.options.bgr, false};
            bench::timePair(state, double(kWidth) * kHeight, writing(header, WordFormat::cHeader, p.options, "header"),
                            writing(raw, p.raw, rawOptions, "raw"));
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                    static_cast<std::int64_t>(bytesOf(WordFormat::cHeader, p.options)));
        })->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
    }
}

// Benchmark's own main runs what is registered by then, as its macros do.
[[maybe_unused]] const bool g_registered = (registerAll(), true);

}  // namespace
