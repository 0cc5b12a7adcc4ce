// Reading files: through TBitmap and by name, every failure leaving the bitmap
// as it was, names beyond ASCII, files others hold open, reads that match
// decoding in memory at every cut, and what a file lacks costing nothing.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bmp/reader.h"
#include "graphics/bitmap.h"
#include "graphics/exception.h"
#include "os/read_only_file.h"
#include "pixel_data.h"
#include "reader_test_support.h"

using namespace classlib;
using namespace testing_bmp;

namespace {

TEST_F(LoadTest, PaletteFileConvertsTo24BitsKeepingColours)
{
    BmpBuilder b = small8();
    TBitmap bitmap;
    bitmap.LoadFromFile(write(b.build()));
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
    bitmap.SetPixelFormat(pf24bit);
    ASSERT_EQ(bitmap.PixelFormat(), pf24bit);
    EXPECT_EQ(bitmap.RowBytes(), 12);
    const Rows indices = pattern(3, 2, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            EXPECT_EQ(std::uint32_t{p[2]} << 16 | p[1] << 8 | p[0], b.palette[indices[y][x]]);
        }
}

TEST_F(LoadTest, FailureLeavesTheBitmapAsItWas)
{
    TBitmap bitmap;
    bitmap.LoadFromFile(write(small8().build()));
    const auto before = bitmap.Pixels();
    EXPECT_THROW(bitmap.LoadFromFile(write({'B', 'M', 0, 0})), Exception);
    EXPECT_THROW(bitmap.LoadFromFile(m_path + ".missing"), Exception);
    EXPECT_THROW(bitmap.LoadFromFile(::testing::TempDir()), Exception);
#ifdef _WIN32
    // A pipe nobody writes to and a device: refused at once, not waited on or read.
    const std::string pipe = "\\\\.\\pipe\\bmp_reader_test_" + std::to_string(::GetCurrentProcessId());
    const HANDLE server = ::CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_THROW(bitmap.LoadFromFile(pipe), Exception);
    ::CloseHandle(server);
    EXPECT_THROW(bitmap.LoadFromFile("NUL"), Exception);
#else
    // A named pipe nobody writes to: refused at once, not waited on (the alarm
    // ends a test that hangs).
    const std::string pipe = m_path + ".fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ::alarm(10);
    EXPECT_THROW(bitmap.LoadFromFile(pipe), Exception);
    ::alarm(0);
    std::remove(pipe.c_str());
#endif
    EXPECT_EQ(bitmap.Pixels(), before);
}

// A name outside ASCII, in UTF-8 as every path the class library takes.
TEST_F(LoadTest, NameBeyondAsciiOpens)
{
    m_path = ::testing::TempDir() + "bmp_reader_test_\xC3\x96lfarbe-\xE6\x97\xA5\xE6\x9C\xAC.bmp";  // Ölfarbe-日本
#ifdef _WIN32
    // Written through the wide API, so the name on disk is the UTF-16 one.
    const std::wstring wide = L"bmp_reader_test_\u00D6lfarbe-\u65E5\u672C.bmp";
    wchar_t folder[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, folder), 0u);
    const std::vector<std::uint8_t> bytes = small8().build();
    const HANDLE h = ::CreateFileW((folder + wide).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ::CloseHandle(h);
#else
    write(small8().build());
#endif
    TBitmap bitmap;
    bitmap.LoadFromFile(m_path);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
#ifdef _WIN32
    ::DeleteFileW((folder + wide).c_str());  // TearDown's remove() takes names in the ANSI code page
#endif
}

#ifdef _WIN32
// Another program writing the file, and letting others read it but not write,
// does not keep us from reading it; nor does our reading keep it from renaming
// the file away meanwhile.
TEST_F(LoadTest, FileHeldOpenForWritingElsewhereStillReads)
{
    write(small8().build());
    const HANDLE writer = ::CreateFileA(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    TBitmap bitmap;
    EXPECT_NO_THROW(bitmap.LoadFromFile(m_path));
    EXPECT_EQ(bitmap.Width(), 3);
    {
        const os::ReadOnlyFile file(m_path);
        const std::string moved = m_path + ".moved";
        EXPECT_TRUE(::MoveFileExA(m_path.c_str(), moved.c_str(), 0)) << ::GetLastError();
        char magic[2] = {};
        EXPECT_EQ(file.readAt(0, magic, 2), 2u);
        EXPECT_EQ(std::string(magic, 2), "BM");
        ::MoveFileExA(moved.c_str(), m_path.c_str(), 0);
    }
    ::CloseHandle(writer);
}
#endif

TEST_F(LoadTest, ZeroLengthFileIsEmpty)
{
    TBitmap bitmap;
    bitmap.LoadFromFile(write({}));
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Width(), 0);
    bitmap.SetPixelFormat(pf24bit);
    EXPECT_TRUE(bitmap.Empty());
}

TEST_F(LoadTest, FileReadsMatchDecodingInMemoryAtEveryCut)
{
    // Rows come straight from the file for uncompressed pictures and from memory
    // otherwise; a picture past the first 64 KB checks the header prefix too.
    std::vector<BmpBuilder> builders;
    BmpBuilder big;
    big.width = 300;
    big.height = -80;  // 72 KB of 24-bit rows, top-down
    big.rows(pattern(300, 80, 0x1000000));
    builders.push_back(big);
    BmpBuilder gapped = small8();
    gapped.gap = 70000;  // pixels found through the data offset, far past the prefix
    builders.push_back(gapped);
    BmpBuilder fields = small8();
    fields.bitsPerPixel = 16;
    fields.compression = 3;
    fields.masks = {0xF800, 0x07E0, 0x001F, 0};
    fields.rows(pattern(3, 2, 0x10000));
    builders.push_back(fields);
    BmpBuilder rle = small8();
    rle.compression = 1;
    rle.pixels = {2, 1, 0, 0, 1, 3, 0, 1};
    builders.push_back(rle);
    for (const BmpBuilder& b : builders) {
        const auto full = b.build();
        for (std::size_t length = 0; length <= full.size(); length += length < 200 ? 1 : 997) {
            SCOPED_TRACE("length " + std::to_string(length) + " of " + std::to_string(full.size()));
            const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            std::shared_ptr<PixelData> inMemory;
            try {
                inMemory = decodeBytes(cut);
            } catch (const Exception& e) {
                EXPECT_THROW(bmp::readFile(write(cut)), Exception);
                continue;
            }
            const auto fromFile = bmp::readFile(write(cut));
            EXPECT_EQ(fromFile->format, inMemory->format);
            EXPECT_EQ(colours(*fromFile), colours(*inMemory));
            EXPECT_EQ(fromFile->missingRows, inMemory->missingRows);
            // Conversions pass over the rows known black; converting every row must agree.
            const auto everyRow = clonePixelData(*fromFile);
            everyRow->blackRows = {};
            for (const TPixelFormat format : {pf16bit, pf24bit})
                EXPECT_EQ(colours(*convertPixelData(*fromFile, format)), colours(*convertPixelData(*everyRow, format)));
        }
        EXPECT_EQ(colours(*bmp::readFile(write(full))), colours(*decodeBytes(full)));
    }
}

TEST_F(LoadTest, ABitmapTellsTheRowsItsFileLackedUntilConverted)
{
    BmpBuilder b;
    b.width = 3;
    b.height = 4;
    b.rows(pattern(3, 4, 0x1000000));
    auto bytes = b.build();
    TBitmap whole;
    whole.LoadFromFile(write(bytes));
    EXPECT_EQ(whole.MissingRows(), 0);

    bytes.resize(bytes.size() - b.pixels.size() + 12 + 5);  // one row of 12 bytes and a part
    TBitmap cut;
    cut.LoadFromFile(write(bytes));
    EXPECT_EQ(cut.MissingRows(), 3);
    TBitmap copy;
    copy.Assign(&cut);
    copy.ScanLine(0)[0] = 0xFF;  // a private copy of the same picture, blue in a missing row
    EXPECT_EQ(copy.MissingRows(), 3);
    copy.SetPixelFormat(pf16bit);
    EXPECT_EQ(copy.ScanLine(0)[0], 0x1F);  // the written pixel converts too
    cut.SetPixelFormat(pf16bit);
    EXPECT_EQ(cut.MissingRows(), 0);
}

TEST_F(LoadTest, ResizingAPackedPictureBlackensNewPixelsWithoutOldBits)
{
    // 1 bit per pixel, black at index 1: new pixels need the black index, and
    // bits that lay past a narrowed width must not come back.
    BmpBuilder b;
    b.width = 10;
    b.height = 1;
    b.bitsPerPixel = 1;
    b.palette = {0xFFFFFF, 0};
    b.coloursUsed = 2;
    b.rows({std::vector<std::uint32_t>(10, 0)});
    TBitmap bitmap;
    bitmap.LoadFromFile(write(b.build()));
    bitmap.SetWidth(3);
    bitmap.SetWidth(10);
    bitmap.SetHeight(2);
    const auto data = bitmap.Pixels();
    EXPECT_EQ(data->format, pf1bit);
    const Rows expected = {{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0}, Rows::value_type(10, 0)};
    EXPECT_EQ(colours(*data), expected);
}

TEST_F(LoadTest, IndexedTargetsAreRefusedAndLeaveThePicture)
{
    TBitmap bitmap;
    bitmap.LoadFromFile(write(small8().build()));
    const auto before = bitmap.Pixels();
    EXPECT_THROW(bitmap.SetPixelFormat(pf4bit), Exception);
    EXPECT_THROW(bitmap.SetPixelFormat(pfCustom), Exception);
    EXPECT_EQ(bitmap.Pixels(), before);
    bitmap.SetPixelFormat(pf16bit);
    EXPECT_EQ(bitmap.PixelFormat(), pf16bit);
    const Rows indices = pattern(3, 2, 4);
    const auto& palette = small8().palette;
    const auto data = bitmap.Pixels();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // 5-6-5 keeps the top bits of each channel.
            const std::uint32_t c = palette[indices[y][x]];
            const std::uint32_t word = data->row(y)[2 * x] | data->row(y)[2 * x + 1] << 8;
            EXPECT_EQ(word, (c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31));
        }
}

#ifdef __linux__

// Bytes of [p, p + bytes) that occupy memory.
std::size_t residentBytes(const std::uint8_t* p, std::size_t bytes)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t{page} - 1);
    const std::size_t pages = (reinterpret_cast<std::uintptr_t>(p) + bytes - start + page - 1) / page;
    std::vector<unsigned char> in(pages);
    if (::mincore(reinterpret_cast<void*>(start), pages * page, in.data()) != 0)
        return bytes;
    return static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char v) { return v & 1; })) * page;
}

// Bytes this process has read from files so far.
std::uint64_t bytesRead()
{
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("rchar:", 0) == 0)
            return std::stoull(line.substr(6));
    return 0;
}

TEST_F(LoadTest, PixelsTheFileLacksTakeNoMemory)
{
    // Headers only: each picture's pixels are all missing, and black.
    struct Case {
        const char* name;
        std::uint16_t bitsPerPixel;
        std::vector<std::uint32_t> palette;
    };
    const Case cases[] = {
        {"rgb24", 24, {}},
        {"pal8, black at 0", 8, {0, 0xFFFFFF}},
        {"pal1, black at 1", 1, {0xFFFFFF, 0}},
        {"pal1 without black, read as 24 bits", 1, {0xFFFFFF, 0xFF0000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpBuilder b;
        b.width = 20000;
        b.height = 20000;
        b.bitsPerPixel = c.bitsPerPixel;
        b.palette = c.palette;
        b.coloursUsed = static_cast<std::uint32_t>(c.palette.size());
        const auto data = bmp::readFile(write(b.build()));
        ASSERT_EQ(data->width, 20000);
        const std::size_t bytes = static_cast<std::size_t>(data->stride) * static_cast<std::size_t>(data->height);
        EXPECT_LE(residentBytes(data->bits.get(), bytes), std::size_t{16} << 20);
        EXPECT_EQ(pixelRgb(*data, 19999, 19999), 0u);
    }
}

TEST_F(LoadTest, ARunLengthPictureReadsNoFurtherThanItsEnd)
{
    // 1 × 1, then 2 GiB of end-of-line codes (a hole in the file, read as zeros).
    const BmpBuilder b = onePixelRle();
    const auto file = b.build();
    write(file);
    ASSERT_EQ(::truncate(m_path.c_str(), static_cast<off_t>(file.size() + (std::size_t{2} << 30))), 0);
    const std::uint64_t before = bytesRead();
    const auto data = bmp::readFile(m_path);
    EXPECT_LE(bytesRead() - before, std::uint64_t{256} << 10);
    EXPECT_EQ(pixelRgb(*data, 0, 0), b.palette[3]);
}

#endif

}  // namespace
