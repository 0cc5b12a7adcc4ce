// Open plus Convert of a 48-megapixel 24-bit file in the page cache, every
// allocation fresh, against Qt loading the same file and converting it to
// 5-6-5, and against reading the file into a warm buffer; Save of the result
// against writing its bytes. Then the program's peak memory for the same Open
// and Convert, driven through its window, for each of Display's cuts.
//
// Pairs run back to back in each iteration, the order swapping every time; the
// counter x_<second> is the median of the per-iteration ratios first / second,
// which a shared machine's noise spares where plain times don't. Run with
//   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <colour/picture.h>

#include <classlib/forms.h>
#include <classlib/interfaces.h>
#include <graphics/bitmap.h>
#include <graphics/pixel_memory.h>

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Main.h"
#include "backend.h"
#include "pairs.h"
#include "proc_status.h"

namespace {

constexpr std::int32_t kWidth = 8003;  // odd, so every row is padded
constexpr std::int32_t kHeight = 6000;
constexpr double kPixels = double(kWidth) * kHeight;

std::string g_path;
std::size_t g_fileBytes = 0;

void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// A bottom-up 24-bit width × height file whose first `present` rows are noise,
// as cameras give (no run the reader could skip); the rest are missing.
std::size_t writePicture(const std::string& path, std::int32_t width, std::int32_t height, std::int64_t present)
{
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t{3};
    const std::size_t pixelBytes = stride * std::size_t(height);
    std::vector<std::uint8_t> header;
    header.push_back('B');
    header.push_back('M');
    putLe(header, std::uint32_t(54 + pixelBytes), 4);
    putLe(header, 0, 4);
    putLe(header, 54, 4);
    putLe(header, 40, 4);
    putLe(header, std::uint32_t(width), 4);
    putLe(header, std::uint32_t(height), 4);
    putLe(header, 1, 2);
    putLe(header, 24, 2);
    for (int i = 0; i < 6; ++i)
        putLe(header, 0, 4);
    // One write, as copying a file makes it: a file written a row at a time reads
    // back from the page cache at half the speed here (smaller cache folios).
    std::vector<std::uint8_t> file = std::move(header);
    file.resize(54 + stride * std::size_t(present), 0);
    std::uint32_t x = 0x12345678;
    for (std::int64_t r = 0; r < present; ++r) {
        std::uint8_t* row = file.data() + 54 + std::size_t(r) * stride;
        for (std::size_t i = 0; i < std::size_t(width) * 3; ++i) {
            x = x * 1664525u + 1013904223u;
            row[i] = std::uint8_t(x >> 24);
        }
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return file.size();
}

void writePicture()
{
    g_fileBytes = writePicture(g_path, kWidth, kHeight, kHeight);
}

// Reads a file once so that every contestant finds it in the page cache.
void warm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    while (in.read(chunk.data(), std::streamsize(chunk.size())))
        ;
}

using Clock = std::chrono::steady_clock;

// The 16-bit picture as Open and Convert make it: the same steps, allocations
// and memory as the program's commands, without the window.
std::unique_ptr<classlib::TBitmap> openConvert(const std::string& path = g_path)
{
    colour::PictureState picture(classlib::PixelMemory());
    {
        classlib::TBitmap source;
        source.LoadFromFile(path);
        source.SetPixelFormat(classlib::pf24bit);
        const classlib::TBitmap& rows = source;
        picture.ReducePicture({rows.Width(), rows.Height(), rows.Empty() ? nullptr : rows.ScanLine(0), rows.RowBytes()});
    }
    auto target = std::make_unique<classlib::TBitmap>();
    target->SetPixelFormat(classlib::pf16bit);
    target->SetHeight(picture.PictureHeight());
    target->SetWidth(picture.PictureWidth());
    colour::ComposePicture(picture, {picture.PictureWidth(), picture.PictureHeight(), target->ScanLine(0), target->RowBytes()});
    return target;
}

void ours()
{
    benchmark::DoNotOptimize(openConvert()->Width());
}

QImage qtOpenConvert(const std::string& path = g_path)
{
    QImageReader reader(QString::fromStdString(path));
    return reader.read().convertToFormat(QImage::Format_RGB16);
}

void qt()
{
    benchmark::DoNotOptimize(qtOpenConvert().constBits());
}

// Both give the same 5-6-5 words, or the race is not fair.
bool samePixels(const std::string& path = g_path)
{
    const auto mine = openConvert(path);
    const QImage theirs = qtOpenConvert(path);
    if (theirs.width() != mine->Width() || theirs.height() != mine->Height())
        return false;
    for (int r = 0; r < mine->Height(); ++r)
        if (std::memcmp(std::as_const(*mine).ScanLine(r), theirs.constScanLine(r), std::size_t(mine->Width()) * 2) != 0)
            return false;
    return true;
}

// A file of its own for one benchmark, removed when it ends.
struct ScratchFile {
    std::string path;
    ScratchFile(const std::string& name, std::int32_t width, std::int32_t height, std::int64_t present)
        : path(g_path + "." + name + ".bmp")
    {
        writePicture(path, width, height, present);
        warm(path);
    }
    ~ScratchFile() { std::remove(path.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
};

// Open plus Convert of a picture of one shape against a square one of the same
// pixel count (48 M), per pixel: narrow rows must cost no more than wide ones.
// x_square is the ratio of the costs a pixel.
void BM_ShapeVsSquare(benchmark::State& state, std::int32_t width, std::int32_t height)
{
    constexpr std::int32_t kSide = 6928;  // 6928² is 48 M, less 3 k
    const ScratchFile square("square", kSide, kSide, kSide);
    const ScratchFile shape("shape", width, height, height);
    const double pixels = double(width) * height;
    bench::timePair(state, pixels, {"shape", [&] { benchmark::DoNotOptimize(openConvert(shape.path)->Width()); }},
                    {"square", [&] { benchmark::DoNotOptimize(openConvert(square.path)->Width()); }});
    state.counters["x_square"] = state.counters["x_square"] * double(kSide) * kSide / pixels;
}

// A 54-byte file that declares 1 × 100 M pixels and holds none of them: all
// the work is in the rows, none in the file. Qt refuses such a file at once
// (it gives no picture where pixels are missing), so it is timed on the same
// picture with every pixel present, the work it does when it can open it.
void BM_MissingVsQt(benchmark::State& state)
{
    constexpr std::int32_t kRows = 100'000'000;
    const ScratchFile missing("missing", 1, kRows, 0);
    const ScratchFile whole("whole", 1, kRows, kRows);
    if (openConvert(missing.path)->Height() != kRows || qtOpenConvert(whole.path).height() != kRows) {
        state.SkipWithError("a file does not open");
        return;
    }
    bench::timePair(state, double(kRows), {"ours", [&] { benchmark::DoNotOptimize(openConvert(missing.path)->Width()); }},
                    {"qt", [&] { benchmark::DoNotOptimize(qtOpenConvert(whole.path).constBits()); }});
}

void BM_OpenConvertVsQt(benchmark::State& state)
{
    if (!samePixels()) {
        state.SkipWithError("Qt gives other pixels than ours");
        return;
    }
    bench::timePair(state, kPixels, {"ours", ours}, {"qt", qt});
}

// The floor for any Open: the file's bytes copied from the page cache into
// memory whose pages are already there.
void BM_OpenConvertVsRead(benchmark::State& state)
{
    const colour::PixelAllocator memory = classlib::PixelMemory();
    std::unique_ptr<std::uint8_t, std::function<void(std::uint8_t*)>> buffer(
        memory.allocate(g_fileBytes), [&](std::uint8_t* p) { memory.release(p, g_fileBytes); });
    std::memset(buffer.get(), 1, g_fileBytes);
    const int fd = ::open(g_path.c_str(), O_RDONLY | O_CLOEXEC);
    const auto read = [&] {
        std::size_t done = 0;
        while (done < g_fileBytes) {
            const ssize_t got = ::pread(fd, buffer.get() + done, g_fileBytes - done, off_t(done));
            if (got <= 0)
                break;
            done += std::size_t(got);
        }
        benchmark::DoNotOptimize(done);
    };
    bench::timePair(state, kPixels, {"ours", ours}, {"read", read});
    ::close(fd);
}

// Saving the converted picture against the floor for any safe save: the same
// bytes written to a new file in large writes and flushed to the disk.
void BM_SaveVsWrite(benchmark::State& state)
{
    const std::unique_ptr<classlib::TBitmap> picture = openConvert();
    const std::string saved = g_path + ".saved.bmp";
    const std::string plain = g_path + ".plain";
    const auto bytes = static_cast<std::size_t>(picture->RowBytes()) * kHeight;
    const std::uint8_t* rows = std::as_const(*picture).ScanLine(0);
    const auto write = [&] {
        const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (std::size_t done = 0; done < bytes;) {
            const ssize_t put = ::write(fd, rows + done, std::min<std::size_t>(bytes - done, 1 << 20));
            if (put <= 0)
                break;
            done += std::size_t(put);
        }
        ::fsync(fd);
        ::close(fd);
    };
    bench::timePair(state, kPixels, {"ours", [&] { picture->SaveToFile(saved); }}, {"write", write});
    std::remove(saved.c_str());
    std::remove(plain.c_str());
}

// Display's item for the cut numbered `index` (0 exact, 1 rounded, 2 ordered, 3 diffusion).
classlib::TMenuItem* cutItem(TMain_Form& form, std::int64_t index)
{
    classlib::TMenuItem* const items[] = {form.Exactcutdropthelowbits1, form.Roundedtothenearestlevel1,
                                          form.Ordereddither1, form.Errordiffusion1};
    return items[index];
}

// The program's window on the offscreen platform: File › Open with the dialog
// answered, then the button, then the repaint, with the cut numbered range(0)
// chosen first. The peak is taken from the resident size of the idle window
// (writing 5 to clear_refs restarts VmHWM). With range(1) set, the exact cut is
// shown first and the peak is that of choosing the cut while it shows.
void BM_ProgramPeakMemory(benchmark::State& state)
{
    std::string failure;
    classlib::SetMessageBoxHook([&](const classlib::MessageBoxRequest& box) { failure = box.text; });
    classlib::TOpenPictureDialog::SetExecuteHook([](classlib::TOpenPictureDialog& dialog) {
        dialog.SetFileName(g_path);
        return true;
    });
    double peak = 0, kept = 0;
    for (auto _ : state) {
        auto form = std::make_unique<TMain_Form>(nullptr);
        form->Show();
        if (!QTest::qWaitForWindowExposed(classlib::widgetOf(*form)))
            failure = "the window was never shown";
        const bool recut = state.range(1) != 0;
        if (!recut)
            classlib::backendOf(*cutItem(*form, state.range(0))).action->trigger();
        QApplication::processEvents();
        std::ofstream clearRefs("/proc/self/clear_refs");
        if (!(clearRefs << "5" << std::flush))
            failure = "cannot restart the peak resident size";
        const long idle = bench::statusKiB("VmRSS");
        const auto start = Clock::now();
        classlib::backendOf(*form->Open1).action->trigger();
        QTest::mouseClick(classlib::widgetOf(*form->BitBtn1), Qt::LeftButton);
        QApplication::processEvents();
        if (recut) {
            classlib::backendOf(*cutItem(*form, state.range(0))).action->trigger();
            QApplication::processEvents();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        peak = double(bench::statusKiB("VmHWM") - idle) * 1024 / kPixels;
        kept = double(bench::statusKiB("VmRSS") - idle) * 1024 / kPixels;
        if (form->Picture().PictureWidth() != kWidth && failure.empty())
            failure = "the picture was not opened";
    }
    classlib::TOpenPictureDialog::SetExecuteHook(nullptr);
    classlib::SetMessageBoxHook(nullptr);
    if (!failure.empty())
        state.SkipWithError(failure.c_str());
    state.counters["peak_bytes_per_px"] = peak;
    state.counters["kept_bytes_per_px"] = kept;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    classlib::CreateWidgetSet();
    classlib::Application->Initialize();
    QImageReader::setAllocationLimit(0);  // Qt refuses pictures over 128 MiB by default

    g_path = "/tmp/quillmere_open_convert_" + std::to_string(::getpid()) + ".bmp";
    writePicture();
    warm(g_path);
    // Qt takes seconds an iteration, so a few are enough for the median.
    benchmark::RegisterBenchmark("OpenConvert/ours-vs-qt/8003x6000", BM_OpenConvertVsQt)
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OpenConvert/ours-vs-read/8003x6000", BM_OpenConvertVsRead)
        ->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Save/ours-vs-write/8003x6000", BM_SaveVsWrite)
        ->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
    for (const auto& [name, width, height] : {std::tuple{"1x48000000", 1, 48'000'000},
                                              std::tuple{"3x16000000", 3, 16'000'000},
                                              std::tuple{"48000000x1", 48'000'000, 1}})
        benchmark::RegisterBenchmark((std::string("OpenConvert/shape-vs-square/") + name).c_str(),
                                     [width, height](benchmark::State& state) { BM_ShapeVsSquare(state, width, height); })
            ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OpenConvert/missing-vs-qt/1x100000000", BM_MissingVsQt)
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    // One run for each cut, then each cut chosen while the exact one shows.
    benchmark::RegisterBenchmark("OpenConvert/program-peak-memory/8003x6000", BM_ProgramPeakMemory)
        ->ArgNames({"cut", "recut"})->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(g_path.c_str());
    return 0;
}
