// Feeds arbitrary bytes to the bitmap reader the way the program gets them: as
// a file opened by name, read row by row or in run-length chunks, then taken
// through Open and Convert, every cut, and the word writers. No pixel cap: the
// graphics library's memory check sees a fixed ceiling, so pictures past it are
// refused as they would be on a machine with that much free, and every picture
// under it is decoded whole.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "colour/cuts.h"
#include "colour/picture.h"
#include "graphics/bitmap.h"
#include "graphics/exception.h"
#include "graphics/pixel_memory.h"
#include "graphics/word_file.h"
#include "pixel_buffer.h"

namespace {

constexpr std::uint64_t kCeiling = std::uint64_t{64} << 20;

std::optional<std::uint64_t> ceiling() noexcept
{
    return kCeiling;
}

// The input as a file in memory, named through /proc.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : m_fd(::memfd_create("bmp", MFD_CLOEXEC))
    {
        for (std::size_t done = 0; m_fd >= 0 && done < size;) {
            const ssize_t written = ::write(m_fd, data + done, size - done);
            if (written <= 0)
                break;
            done += static_cast<std::size_t>(written);
        }
    }
    ~MemoryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

// A C file spends some ten bytes of text on a word: past this many pixels the
// fuzzer's time would go to printing numbers rather than to the reader.
constexpr std::int64_t kCTextPixels = std::int64_t{1} << 20;

// The cuts and the other writers go over every pixel some ten times under the
// sanitizers' counters, seconds for the largest pictures: past this many pixels
// they would hide a slow Open behind their own time, so only Open and Convert run.
constexpr std::int64_t kAfterConvertPixels = std::int64_t{1} << 22;

// Every way of saving the 5-6-5 picture, with blue low and high.
void writeWords(const classlib::TBitmap& words)
{
    using classlib::WordFormat;
    const bool small = std::int64_t{words.Width()} * words.Height() <= kCTextPixels;
    std::uint64_t written = 0;
    const classlib::ByteSink count = [&written](const void*, std::size_t bytes) { written += bytes; };
    for (const bool bgr : {false, true})
        for (const WordFormat format : {WordFormat::bitmap, WordFormat::rawLittleEndian, WordFormat::rawBigEndian,
                                        WordFormat::cSource, WordFormat::cHeader}) {
            if ((format == WordFormat::cSource || format == WordFormat::cHeader) && !small)
                continue;
            classlib::WriteWords(words, format, {"picture", "fuzz.bmp"}, count, {colour::Cut::Exact, bgr, bgr});
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool probed = (classlib::setMemoryProbe(ceiling), true);
    (void)probed;
    const MemoryFile file(data, size);
    try {
        classlib::TBitmap bitmap;
        bitmap.LoadFromFile(file.path());
        bitmap.SetPixelFormat(classlib::pf24bit);
        const std::int32_t width = bitmap.Width();
        const std::int32_t height = bitmap.Height();
        colour::PictureState picture(classlib::PixelMemory());
        picture.ReducePicture({width, height, bitmap.Empty() ? nullptr : bitmap.ScanLine(0), bitmap.RowBytes()});
        classlib::TBitmap converted;
        converted.SetPixelFormat(classlib::pf16bit);
        converted.SetHeight(height);
        converted.SetWidth(width);
        colour::ComposePicture(picture, {width, height, converted.Empty() ? nullptr : converted.ScanLine(0),
                                         converted.RowBytes()});
        if (converted.Empty() || std::int64_t{width} * height > kAfterConvertPixels)
            return 0;
        writeWords(converted);
        const classlib::TBitmap& source = bitmap;
        for (const colour::Cut cut : {colour::Cut::Exact, colour::Cut::Rounded, colour::Cut::Ordered, colour::Cut::Diffusion})
            colour::cutPicture({width, height, source.ScanLine(0), source.RowBytes()},
                               {width, height, converted.ScanLine(0), converted.RowBytes()}, cut);
    } catch (const classlib::Exception&) {
    }
    return 0;
}
