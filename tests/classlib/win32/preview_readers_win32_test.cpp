// The open dialog's pane on Windows previews every type the dialog offers:
// icons and metafiles through GDI, each at its size on this screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "backend.h"
#include "views/picture_preview.h"

namespace {

using classlib::preview::PicturePreview;
using classlib::win32::readIcon;
using classlib::win32::readMetafile;

// Builds small picture files in a temporary folder, reads them back and checks the size and one
// pixel in the middle. Metafile sizes are expected in terms of the screen's pixels per inch, so no
// fixed resolution is assumed, while the icon must keep its own 16 × 16. The enhanced metafile and
// the junk files go through PicturePreview with its caption; the placeable metafile and the icon
// go straight to their readers.
constexpr COLORREF kFill = RGB(200, 30, 60);
// The same colour with red in the high byte; a COLORREF keeps red in the low byte, so kFill is
// 0x003C1EC8 and can't be compared with a masked pixel.
constexpr std::uint32_t kFillRgb = 0xC81E3C;

class Folder {
public:
    Folder()
    {
        // create_directory returns false for a name already taken, so the loop draws another
        // number until the folder is newly made and the destructor removes only this test's files.
        std::random_device random;
        do
            m_path = std::filesystem::temp_directory_path() / ("preview_readers_" + std::to_string(random()));
        while (!std::filesystem::create_directory(m_path));
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    std::string path(const char* name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before a reader opens the file.
    std::ofstream(std::filesystem::path(classlib::win32::widen(path)), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void fillWhole(HDC dc, int width, int height)
{
    HBRUSH brush = CreateSolidBrush(kFill);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    // With a null pen, Rectangle leaves out one more column and row at the right and bottom, hence
    // the + 1.
    Rectangle(dc, 0, 0, width + 1, height + 1);
    // The brush must be out of the device context before DeleteObject can free it.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

int screenPpi()
{
    HDC screen = GetDC(nullptr);
    const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return ppi;
}

void push16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void push32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Low word first, each word low byte first: little-endian, as these formats store numbers.
    push16(out, value & 0xFFFF);
    push16(out, value >> 16);
}

// An enhanced metafile framed 2 × 1 inches, filled with one colour.
TEST(PreviewReadersWin32, EnhancedMetafileShowsAtItsFramedSize)
{
    Folder folder;
    const std::string path = folder.path("frame.emf");
    const RECT frame{0, 0, 5080, 2540};  // hundredths of a millimetre
    HDC dc = CreateEnhMetaFileW(nullptr, classlib::win32::widen(path).c_str(), &frame, nullptr);
    ASSERT_NE(dc, nullptr);
    fillWhole(dc, 2 * screenPpi(), screenPpi());
    // Closing finishes the file; deleting then frees only the handle, and the file stays for the
    // preview to read.
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));

    PicturePreview preview(readIcon, classlib::preview::bitmapReader(classlib::preview::kDefaultRoom), readMetafile);
    preview.select(path);
    ASSERT_TRUE(preview.hasPicture());
    const int ppi = screenPpi();
    EXPECT_EQ(preview.caption(), " (" + std::to_string(2 * ppi) + "x" + std::to_string(ppi) + ")");
    EXPECT_EQ(preview.picture()->pixelAt(ppi, ppi / 2) & 0xFFFFFF, kFillRgb);
}

// A placeable metafile: its header's box, 1440 units to the inch, sets the size.
TEST(PreviewReadersWin32, PlaceableMetafileShowsAtItsBoxSize)
{
    HDC dc = CreateMetaFileW(nullptr);
    ASSERT_NE(dc, nullptr);
    SetWindowExtEx(dc, 1440, 720, nullptr);
    fillWhole(dc, 1440, 720);
    HMETAFILE metafile = CloseMetaFile(dc);
    // The call without a buffer only returns the size needed; the second one copies the records.
    const UINT size = GetMetaFileBitsEx(metafile, 0, nullptr);
    std::vector<std::uint8_t> records(size);
    GetMetaFileBitsEx(metafile, size, records.data());
    DeleteMetaFile(metafile);

    std::vector<std::uint8_t> file;
    push32(file, 0x9AC6CDD7);
    push16(file, 0);  // no handle
    for (unsigned value : {0u, 0u, 1440u, 720u})
        push16(file, value);
    push16(file, 1440);
    push32(file, 0);
    unsigned checksum = 0;
    // XOR of the ten 16-bit words so far, so it must run before the checksum itself is appended.
    for (std::size_t i = 0; i < file.size(); i += 2)
        checksum ^= static_cast<unsigned>(file[i] | file[i + 1] << 8);
    push16(file, checksum);
    file.insert(file.end(), records.begin(), records.end());

    Folder folder;
    const std::string path = folder.path("box.wmf");
    writeBytes(path, file);
    const auto picture = readMetafile(path);
    ASSERT_TRUE(picture);
    const int ppi = screenPpi();
    // 1440 × 720 units at 1440 to the inch is 1 × 1/2 inch: 96 × 48 pixels at 96 ppi.
    EXPECT_EQ(picture->size, (classlib::Size{ppi, ppi / 2}));
    EXPECT_EQ(picture->pixelAt(ppi / 2, ppi / 4) & 0xFFFFFF, kFillRgb);
}

// A 16 × 16 icon of one opaque colour, written byte by byte.
TEST(PreviewReadersWin32, IconShowsAtItsOwnSize)
{
    std::vector<std::uint8_t> file;
    push16(file, 0);
    push16(file, 1);  // an icon
    push16(file, 1);  // one image
    // Header, 32-bit pixels, then the mask, whose 16-bit rows are padded to 4 bytes: 40 + 1024 +
    // 64 = 1128.
    const std::uint32_t imageBytes = 40 + 16 * 16 * 4 + 16 * 4;
    file.insert(file.end(), {16, 16, 0, 0});
    push16(file, 1);
    push16(file, 32);
    push32(file, imageBytes);
    // The image starts at byte 22, after the 6-byte directory header and its single 16-byte entry.
    push32(file, 6 + 16);
    push32(file, 40);
    push32(file, 16);
    push32(file, 32);  // colour and mask rows
    push16(file, 1);
    push16(file, 32);
    // Six zero fields bring the 16 header bytes so far to the declared 40.
    for (int i = 0; i < 6; ++i)
        push32(file, 0);
    for (int i = 0; i < 16 * 16; ++i)
        push32(file, 0xFF000000u | kFillRgb);
    file.insert(file.end(), 16 * 4, 0);  // every pixel shown

    Folder folder;
    const std::string path = folder.path("one.ico");
    writeBytes(path, file);
    const auto picture = readIcon(path);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size, (classlib::Size{16, 16}));
    EXPECT_EQ(picture->pixelAt(8, 8) & 0xFFFFFF, kFillRgb);
}

TEST(PreviewReadersWin32, FilesThatAreNoneOfThemShowNothing)
{
    Folder folder;
    for (const char* name : {"junk.emf", "junk.wmf", "junk.ico"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.path(name);
        // These 24 bytes outlast the 22 of a placeable header or a one-image icon directory, so
        // being short isn't what rules them out there.
        writeBytes(path, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', ' ', 'a', 't', ' ', 'a',
                          'l', 'l', '.', '.', '.', '.'});
        PicturePreview preview(readIcon, classlib::preview::bitmapReader(classlib::preview::kDefaultRoom), readMetafile);
        preview.select(path);
        EXPECT_FALSE(preview.hasPicture());
        EXPECT_EQ(preview.caption(), "Picture:");
    }
}

}  // namespace
