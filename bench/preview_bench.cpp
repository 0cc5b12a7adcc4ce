// The open dialog's pane passing over a file: the bitmap read for the pane (a
// sample no larger than the Preview window's room) and painted at the pane's
// size, against the whole picture loaded through TBitmap::LoadFromFile and
// painted the same way, as the pane did before, and against the same read of a
// 320 × 240 file. The files: a 48-megapixel 24-bit picture, 54 bytes declaring
// the largest picture the reader allows, and a run-length coded 8-bit picture
// of 48 megapixels; all in the page cache.
//
// Pairs run back to back in each iteration, the order swapping every time; the
// counter x_<second> is the median of the per-iteration ratios first / second.
// peak_MiB and peak_MiB_<second> are the peak resident memory of one pass of
// each, above the process before it; file_MiB the file's size. Run with
//   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <graphics/bitmap.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pairs.h"
#include "proc_status.h"
#include "views/picture_preview.h"

namespace {

using classlib::preview::Picture;
using classlib::Size;

constexpr std::int32_t kWidth = 8003;  // odd, so every row is padded
constexpr std::int32_t kHeight = 6000;
// Three quarters of a 1920 × 1080 screen, the room the pane reads for there,
// and the pane's picture area.
constexpr Size kRoom{1440, 810};
constexpr Size kPane{200, 200};

struct Files {
    std::string big24, declared, rle8, small24;
} g_files;

void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// The file header and a 40-byte information header, bottom-up.
std::vector<std::uint8_t> headers(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression,
                                  std::uint32_t dataBytes, std::uint32_t paletteEntries)
{
    const std::uint32_t offset = 54 + 4 * paletteEntries;
    std::vector<std::uint8_t> out{'B', 'M'};
    putLe(out, offset + dataBytes, 4);
    putLe(out, 0, 4);
    putLe(out, offset, 4);
    putLe(out, 40, 4);
    putLe(out, std::uint32_t(width), 4);
    putLe(out, std::uint32_t(height), 4);
    putLe(out, 1, 2);
    putLe(out, std::uint32_t(bits), 2);
    putLe(out, compression, 4);
    putLe(out, dataBytes, 4);
    putLe(out, 2835, 4);
    putLe(out, 2835, 4);
    putLe(out, paletteEntries, 4);
    putLe(out, 0, 4);
    for (std::uint32_t i = 0; i < paletteEntries; ++i)
        putLe(out, i * 0x010101u ^ 0x00A05000u, 4);
    return out;
}

struct Noise {
    std::uint32_t x = 0x12345678;
    std::uint8_t next()
    {
        x = x * 1664525u + 1013904223u;
        return std::uint8_t(x >> 24);
    }
};

// Noise, as cameras give: no run the reader could skip.
std::vector<std::uint8_t> noise24(std::int32_t width, std::int32_t height)
{
    const std::uint32_t stride = (std::uint32_t(width) * 3 + 3) & ~3u;
    std::vector<std::uint8_t> file = headers(width, height, 24, 0, stride * std::uint32_t(height), 0);
    Noise noise;
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::int32_t i = 0; i < width * 3; ++i)
            file.push_back(noise.next());
        for (std::uint32_t i = std::uint32_t(width) * 3; i < stride; ++i)
            file.push_back(0);
    }
    return file;
}

// Runs and literals of random lengths in every row, as a drawing with areas of
// flat colour and detail gives.
std::vector<std::uint8_t> runLengths8(std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> codes;
    Noise noise;
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::int32_t x = 0; x < width;) {
            const int left = width - x;
            if (noise.next() & 1) {
                const int count = std::min(left, 2 + noise.next() % 60);
                codes.push_back(std::uint8_t(count));
                codes.push_back(noise.next());
                x += count;
            } else if (left >= 3) {
                const int count = std::min(left, 3 + noise.next() % 40);
                codes.push_back(0);
                codes.push_back(std::uint8_t(count));
                for (int i = 0; i < count; ++i)
                    codes.push_back(noise.next());
                if (count % 2)
                    codes.push_back(0);
                x += count;
            }
        }
        codes.push_back(0);
        codes.push_back(0);
    }
    codes.push_back(0);
    codes.push_back(1);
    std::vector<std::uint8_t> file = headers(width, height, 8, 1, std::uint32_t(codes.size()), 256);
    file.insert(file.end(), codes.begin(), codes.end());
    return file;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Read back once, so every contestant finds it in the page cache.
    std::ifstream warm(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    while (warm.read(chunk.data(), std::streamsize(chunk.size())))
        ;
}

// What the pane paints: the picture fitted to its area, one source pixel a pixel.
void paint(const Picture& picture)
{
    const classlib::Rect rect = classlib::preview::fitRect(picture.size, kPane);
    std::vector<std::uint32_t> pixels(std::size_t(rect.width) * std::size_t(rect.height));
    classlib::preview::sampleScaled(picture, {rect.width, rect.height}, pixels.data(), rect.width);
    benchmark::DoNotOptimize(pixels.data());
}

// The pane passing over `path` now.
void paneRead(const std::string& path)
{
    if (const auto picture = classlib::preview::readBitmapFile(path, kRoom))
        paint(*picture);
}

// The same as the pane did it before: the whole picture loaded.
void wholeLoad(const std::string& path)
{
    classlib::TBitmap bitmap;
    try {
        bitmap.LoadFromFile(path);
    } catch (const std::exception&) {
        return;  // refused, as the pane would show nothing
    }
    if (!bitmap.Empty())
        paint(classlib::preview::pictureOf(bitmap));
}

// The peak resident memory of one pass above the process before it, in MiB;
// negative when the system can't say (writing 5 to clear_refs restarts VmHWM).
double peakMiB(const bench::Pass& pass)
{
    std::ofstream clearRefs("/proc/self/clear_refs");
    if (!(clearRefs << "5" << std::flush))
        return -1;
    const long before = bench::statusKiB("VmRSS");
    pass();
    return double(bench::statusKiB("VmHWM") - before) / 1024;
}

void comparePair(benchmark::State& state, const std::string& path, const bench::Contestant& second)
{
    const bench::Contestant ours{"pane", [&] { paneRead(path); }};
    if (!classlib::preview::readBitmapFile(path, kRoom)) {
        state.SkipWithError("the pane shows nothing for the file");
        return;
    }
    bench::timePair(state, double(kWidth) * kHeight, ours, second);
    state.counters["file_MiB"] = double(std::filesystem::file_size(path)) / (1 << 20);
    state.counters["peak_MiB"] = peakMiB(ours.run);
    state.counters["peak_MiB_" + second.name] = peakMiB(second.run);
}

void BM_PaneVsWholeLoad(benchmark::State& state, const std::string* path)
{
    comparePair(state, *path, {"whole", [path] { wholeLoad(*path); }});
}

void BM_PaneVsSmallFile(benchmark::State& state, const std::string* path)
{
    comparePair(state, *path, {"small", [] { paneRead(g_files.small24); }});
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::string base = "/tmp/quillmere_preview_" + std::to_string(::getpid());
    g_files = {base + "_48mp.bmp", base + "_declared.bmp", base + "_rle8.bmp", base + "_small.bmp"};
    writeFile(g_files.big24, noise24(kWidth, kHeight));
    writeFile(g_files.declared, headers(16384, 43690, 24, 0, 0, 0));  // the largest the reader allows
    writeFile(g_files.rle8, runLengths8(kWidth, kHeight));
    writeFile(g_files.small24, noise24(320, 240));

    const std::pair<const char*, const std::string*> files[] = {
        {"48mp-24bit", &g_files.big24}, {"54-byte-largest", &g_files.declared}, {"48mp-rle8", &g_files.rle8}};
    for (const auto& [name, path] : files) {
        // The whole load takes up to seconds an iteration, so a few are enough for the median.
        benchmark::RegisterBenchmark((std::string("Pane/") + name + "/vs-whole-load").c_str(), BM_PaneVsWholeLoad, path)
            ->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Pane/") + name + "/vs-320x240").c_str(), BM_PaneVsSmallFile, path)
            ->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string* path : {&g_files.big24, &g_files.declared, &g_files.rle8, &g_files.small24})
        std::remove(path->c_str());
    return 0;
}
