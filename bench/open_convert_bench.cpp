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

// A bottom-up 24-bit file of noise, as cameras give: no run the reader could skip.
void writePicture()
{
    const std::uint32_t stride = (kWidth * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = stride * kHeight;
    std::vector<std::uint8_t> header;
    header.push_back('B');
    header.push_back('M');
    putLe(header, 54 + pixelBytes, 4);
    putLe(header, 0, 4);
    putLe(header, 54, 4);
    putLe(header, 40, 4);
    putLe(header, kWidth, 4);
    putLe(header, kHeight, 4);
    putLe(header, 1, 2);
    putLe(header, 24, 2);
    for (int i = 0; i < 6; ++i)
        putLe(header, 0, 4);
    // One write, as copying a file makes it: a file written a row at a time reads
    // back from the page cache at half the speed here (smaller cache folios).
    std::vector<std::uint8_t> file = std::move(header);
    file.resize(54 + std::size_t(pixelBytes), 0);
    std::uint32_t x = 0x12345678;
    for (std::int32_t r = 0; r < kHeight; ++r) {
        std::uint8_t* row = file.data() + 54 + std::size_t(r) * stride;
        for (std::int32_t i = 0; i < kWidth * 3; ++i) {
            x = x * 1664525u + 1013904223u;
            row[i] = std::uint8_t(x >> 24);
        }
    }
    std::ofstream(g_path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    g_fileBytes = 54 + std::size_t(pixelBytes);
}

using Clock = std::chrono::steady_clock;

// The 16-bit picture as Open and Convert make it: the same steps, allocations
// and memory as the program's commands, without the window.
std::unique_ptr<classlib::TBitmap> openConvert()
{
    colour::PictureState picture(classlib::PixelMemory());
    {
        classlib::TBitmap source;
        source.LoadFromFile(g_path);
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

QImage qtOpenConvert()
{
    QImageReader reader(QString::fromStdString(g_path));
    return reader.read().convertToFormat(QImage::Format_RGB16);
}

void qt()
{
    benchmark::DoNotOptimize(qtOpenConvert().constBits());
}

// Both give the same 5-6-5 words, or the race is not fair.
bool samePixels()
{
    const auto mine = openConvert();
    const QImage theirs = qtOpenConvert();
    if (theirs.width() != mine->Width() || theirs.height() != mine->Height())
        return false;
    for (int r = 0; r < kHeight; ++r)
        if (std::memcmp(mine->ScanLine(r), theirs.constScanLine(r), std::size_t(kWidth) * 2) != 0)
            return false;
    return true;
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
    // Read once so every contestant finds the file in the page cache.
    {
        std::ifstream warm(g_path, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        while (warm.read(chunk.data(), std::streamsize(chunk.size())))
            ;
    }
    // Qt takes seconds an iteration, so a few are enough for the median.
    benchmark::RegisterBenchmark("OpenConvert/ours-vs-qt/8003x6000", BM_OpenConvertVsQt)
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OpenConvert/ours-vs-read/8003x6000", BM_OpenConvertVsRead)
        ->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Save/ours-vs-write/8003x6000", BM_SaveVsWrite)
        ->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
    // One run for each cut, then each cut chosen while the exact one shows.
    benchmark::RegisterBenchmark("OpenConvert/program-peak-memory/8003x6000", BM_ProgramPeakMemory)
        ->ArgNames({"cut", "recut"})->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(g_path.c_str());
    return 0;
}
