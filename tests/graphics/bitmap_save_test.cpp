// TBitmap::SaveToFile: what it writes, and that a failed save leaves the target
// and its folder exactly as they were.
#include "graphics/bitmap.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <colour/picture.h>

#include "bmp_builder.h"
#include "graphics/exception.h"
#include "pixel_data.h"

using namespace classlib;
using testing_bmp::BmpBuilder;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t u32At(const Bytes& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

// Paths as the class library takes them: UTF-8 on every system.
std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

fs::path fromUtf8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(utf8(entry.path().filename()));
    return names;
}

// A fresh folder for each test, removed after it.
class SaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        do
            m_folder = fs::temp_directory_path() / ("quillmere-save-" + std::to_string(random()));
        while (!fs::create_directory(m_folder));
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_folder, ignored);
    }

    fs::path m_folder;
};

// A 5-6-5 picture whose words differ from pixel to pixel.
void fill565(TBitmap& bitmap, int width, int height)
{
    bitmap.SetPixelFormat(pf16bit);
    bitmap.SetHeight(height);
    bitmap.SetWidth(width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto word = static_cast<std::uint16_t>(y * width + x) * 0x9E37u;
            std::memcpy(bitmap.ScanLine(y) + 2 * x, &word, 2);
        }
}

}  // namespace

// Every field of a 16-bit file as a reader needs it, rows bottom-up, and the
// row padding written as zeros whatever lay in memory behind the row.
TEST_F(SaveTest, Writes565WithExactHeadersAndBottomUpPaddedRows)
{
    TBitmap bitmap;
    fill565(bitmap, 3, 2);
    for (int y = 0; y < 2; ++y)
        std::memset(bitmap.ScanLine(y) + 6, 0xAA, 2);
    const fs::path path = m_folder / "out.bmp";
    bitmap.SaveToFile(utf8(path));

    const Bytes file = readBytes(path);
    ASSERT_EQ(file.size(), 14u + 40 + 12 + 2 * 8);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    const struct {
        std::size_t at;
        std::uint32_t value;
        const char* field;
    } fields[] = {
        {2, 82, "file size"},          {6, 0, "reserved"},      {10, 66, "pixel offset"},
        {14, 40, "header size"},       {18, 3, "width"},        {22, 2, "height (bottom-up)"},
        {26, 1 | 16 << 16, "planes, bits"}, {30, 3, "bit fields"}, {34, 16, "image size"},
        {46, 0, "colours used"},       {50, 0, "important"},    {54, 0xF800, "red mask"},
        {58, 0x07E0, "green mask"},    {62, 0x001F, "blue mask"},
    };
    for (const auto& f : fields)
        EXPECT_EQ(u32At(file, f.at), f.value) << f.field;

    for (int fileRow = 0; fileRow < 2; ++fileRow) {
        const std::uint8_t* expected = bitmap.ScanLine(1 - fileRow);
        const std::size_t at = 66 + 8 * static_cast<std::size_t>(fileRow);
        EXPECT_EQ(std::memcmp(&file[at], expected, 6), 0) << "row " << fileRow;
        EXPECT_EQ(file[at + 6], 0);
        EXPECT_EQ(file[at + 7], 0);
    }
}

// Every 16-bit word, saved and read back by our reader, comes out of the
// reduction and composition as the same word: the saved file holds exactly
// the picture that was shown.
TEST_F(SaveTest, EveryWordSurvivesReadingBackAndConverting)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf16bit);
    bitmap.SetHeight(256);
    bitmap.SetWidth(256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const auto word = static_cast<std::uint16_t>(y << 8 | x);
            std::memcpy(bitmap.ScanLine(y) + 2 * x, &word, 2);
        }
    const fs::path path = m_folder / "all.bmp";
    bitmap.SaveToFile(utf8(path));

    TBitmap read;
    read.LoadFromFile(utf8(path));
    ASSERT_EQ(read.PixelFormat(), pf16bit);
    read.SetPixelFormat(pf24bit);
    const TBitmap& rows = read;
    colour::PictureState state;
    state.ReducePicture({256, 256, rows.ScanLine(0), rows.RowBytes()});
    TBitmap words;
    words.SetPixelFormat(pf16bit);
    words.SetHeight(256);
    words.SetWidth(256);
    colour::ComposePicture(state, {256, 256, words.ScanLine(0), words.RowBytes()});
    for (int y = 0; y < 256; ++y)
        ASSERT_EQ(std::memcmp(words.ScanLine(y), bitmap.ScanLine(y), 512), 0) << "row " << y;
}

// Any picture the reader gives comes back from its saved file in the same
// format with the same rows, palette and masks.
TEST_F(SaveTest, EachFormatReadsBackAsItWas)
{
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::uint32_t compression;
        std::array<std::uint32_t, 4> masks;
        TPixelFormat format;
    };
    const Case cases[] = {
        {"1-bit", 1, 0, {}, pf1bit},
        {"2-bit", 2, 0, {}, pfCustom},
        {"4-bit", 4, 0, {}, pf4bit},
        {"8-bit", 8, 0, {}, pf8bit},
        {"5-5-5", 16, 0, {}, pf15bit},
        {"5-6-5", 16, 3, {0xF800, 0x07E0, 0x001F}, pf16bit},
        {"4-4-4", 16, 3, {0x0F00, 0x00F0, 0x000F}, pfCustom},
        {"24-bit", 24, 0, {}, pf24bit},
        {"8-8-8-x", 32, 0, {}, pf32bit},
        {"10-10-10", 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, pfCustom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpBuilder b;
        b.width = 7;  // odd: every depth pads its rows
        b.height = 3;
        b.bitsPerPixel = c.bits;
        b.compression = c.compression;
        b.masks = c.masks;
        const std::uint32_t modulo = c.bits <= 8 ? 1u << c.bits : (c.bits == 24 ? 0x1000000u : 0xFFFFFFFFu);
        if (c.bits <= 8)
            b.palette = testing_bmp::testPalette(1 << c.bits);
        auto values = testing_bmp::pattern(b.width, b.height, modulo);
        for (auto& row : values)
            for (auto& v : row)
                v = c.bits > 8 ? v * 0x01234567u % modulo : v;
        const fs::path source = m_folder / "source.bmp";
        const fs::path saved = m_folder / "saved.bmp";
        writeBytes(source, b.rows(values).build());

        TBitmap original;
        original.LoadFromFile(utf8(source));
        ASSERT_EQ(original.PixelFormat(), c.format);
        original.SaveToFile(utf8(saved));
        TBitmap read;
        read.LoadFromFile(utf8(saved));

        EXPECT_EQ(read.PixelFormat(), c.format);
        ASSERT_EQ(read.Width(), 7);
        ASSERT_EQ(read.Height(), 3);
        const std::size_t used = (7 * std::size_t{c.bits} + 7) / 8;
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(std::memcmp(read.ScanLine(y), original.ScanLine(y), used), 0) << "row " << y;
        EXPECT_EQ(read.Pixels()->palette, original.Pixels()->palette);
        EXPECT_EQ(read.Pixels()->red.mask, original.Pixels()->red.mask);
        EXPECT_EQ(read.Pixels()->green.mask, original.Pixels()->green.mask);
        EXPECT_EQ(read.Pixels()->blue.mask, original.Pixels()->blue.mask);
    }
}

#ifndef _WIN32

// Replacing a file keeps what the user set on it: its permissions, and a link
// to it stays a link, now to the new bytes.
TEST_F(SaveTest, ReplacingKeepsPermissionsAndLinks)
{
    const fs::path target = m_folder / "picture.bmp";
    const fs::path link = m_folder / "link.bmp";
    writeBytes(target, {1, 2, 3});
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(target.filename(), link);

    TBitmap bitmap;
    fill565(bitmap, 2, 2);
    bitmap.SaveToFile(link.string());

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TBitmap read;
    read.LoadFromFile(target.string());
    EXPECT_EQ(read.Width(), 2);
    EXPECT_EQ(namesIn(m_folder), (std::set<std::string>{"picture.bmp", "link.bmp"}));
}

// Someone else's link in a sticky folder anyone may write to, such as /tmp, is
// replaced rather than followed: it must not aim the save at a file of ours.
TEST_F(SaveTest, SomeoneElsesLinkInASharedFolderIsReplacedNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a link that belongs to someone else";
    const fs::path shared = m_folder / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path mine = m_folder / "mine.bmp";
    writeBytes(mine, {'m', 'i', 'n', 'e'});
    const fs::path planted = shared / "picture-565.bmp";
    fs::create_symlink(mine, planted);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);

    TBitmap bitmap;
    fill565(bitmap, 2, 2);
    bitmap.SaveToFile(planted.string());
    EXPECT_EQ(readBytes(mine), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(planted)));
}

#endif  // !_WIN32

// The temporary file's name must fit where the target's longest allowed name does.
TEST_F(SaveTest, LongestNameSaves)
{
    const fs::path target = m_folder / (std::string(251, 'n') + ".bmp");
    TBitmap bitmap;
    fill565(bitmap, 1, 1);
    bitmap.SaveToFile(utf8(target));
    EXPECT_EQ(namesIn(m_folder), std::set<std::string>{utf8(target.filename())});
}

// A name outside ASCII saves under that very name and reads back.
TEST_F(SaveTest, NameBeyondAsciiSavesAndReadsBack)
{
    const std::string name = "\xC3\x96lfarbe-\xE6\x97\xA5\xE6\x9C\xAC.bmp";  // Ölfarbe-日本.bmp
    const std::string target = utf8(m_folder / fromUtf8(name));
    TBitmap bitmap;
    fill565(bitmap, 3, 2);
    bitmap.SaveToFile(target);
    bitmap.SaveToFile(target);  // and over itself
    EXPECT_EQ(namesIn(m_folder), std::set<std::string>{name});
    TBitmap read;
    read.LoadFromFile(target);
    EXPECT_EQ(read.Width(), 3);
    EXPECT_EQ(read.PixelFormat(), pf16bit);
}

#ifndef _WIN32

namespace {

struct ChildLimits {
    bool unprivileged = false;      // as a user other than root, who may write anywhere
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

// Saves in a child process so the limits stay there; returns the exception's
// text, or "" when the save succeeded.
std::string saveInChild(const TBitmap& bitmap, const fs::path& path, const ChildLimits& limits)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (limits.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        if (limits.fileSizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
            const rlimit limit{limits.fileSizeLimit, limits.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::string message;
        try {
            bitmap.SaveToFile(path.string());
        } catch (const Exception& e) {
            message = e.Message();
        }
        const ssize_t written = ::write(pipeFds[1], message.data(), message.size());
        ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 2);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return message;
}

}  // namespace

// Each failure names the file and the reason, leaves any file of that name
// with its old bytes, and leaves no temporary file behind.
TEST_F(SaveTest, FailedSaveChangesNothing)
{
    struct Case {
        const char* name;
        const char* target;  // under the test's folder
        ChildLimits limits;
        const char* reason;
    };
    const Case cases[] = {
        {"folder without write permission", "locked/picture.bmp", {.unprivileged = true}, "Permission denied"},
        {"name of a folder", "folder", {}, "Is a directory"},
        {"name of a pipe", "pipe", {}, "Not a regular file"},
        {"no room to write", "picture.bmp", {.fileSizeLimit = 4096}, "File too large"},
        {"missing folder", "missing/picture.bmp", {}, "No such file or directory"},
    };
    TBitmap bitmap;
    fill565(bitmap, 100, 100);  // 20 000 bytes, more than the room given
    const Bytes old = {'o', 'l', 'd'};
    fs::create_directory(m_folder / "folder");
    ASSERT_EQ(::mkfifo((m_folder / "pipe").c_str(), 0644), 0);
    fs::create_directory(m_folder / "locked");
    writeBytes(m_folder / "locked" / "picture.bmp", old);
    writeBytes(m_folder / "picture.bmp", old);
    // Others may look into the folders but, without the write bit, add nothing.
    for (const char* folder : {"", "locked"})
        fs::permissions(m_folder / folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(m_folder / "locked", fs::perms::owner_write, fs::perm_options::remove);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = m_folder / c.target;
        const fs::path folder = target.parent_path();
        const auto before = fs::exists(folder) ? namesIn(folder) : std::set<std::string>{};

        const std::string message = saveInChild(bitmap, target, c.limits);
        EXPECT_NE(message.find('"' + target.string() + '"'), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(readBytes(target), old);
        }
        EXPECT_EQ(fs::is_fifo(target), std::string(c.target) == "pipe");
        if (fs::exists(folder)) {
            EXPECT_EQ(namesIn(folder), before);
        }
    }
}

#endif  // !_WIN32

#ifdef _WIN32

namespace {

std::wstring wide(const fs::path& path)
{
    return path.wstring();
}

// The reason after the quoted name, or "" when the message is not of that shape.
std::string reasonFor(const std::string& message, const fs::path& target)
{
    const std::string start = "Could not save \"" + utf8(target) + "\": ";
    return message.rfind(start, 0) == 0 ? message.substr(start.size()) : "";
}

}  // namespace

// The old file's attributes stay with the new bytes, as with any program that
// replaces a file in place.
TEST_F(SaveTest, ReplacingKeepsTheOldFilesAttributes)
{
    const fs::path target = m_folder / "picture.bmp";
    writeBytes(target, {1, 2, 3});
    ASSERT_TRUE(::SetFileAttributesW(wide(target).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    TBitmap bitmap;
    fill565(bitmap, 2, 2);
    bitmap.SaveToFile(utf8(target));
    EXPECT_TRUE(::GetFileAttributesW(wide(target).c_str()) & FILE_ATTRIBUTE_HIDDEN);
    TBitmap read;
    read.LoadFromFile(utf8(target));
    EXPECT_EQ(read.Width(), 2);
    EXPECT_EQ(namesIn(m_folder), std::set<std::string>{"picture.bmp"});
}

// Each refusal names the file and says why, leaves any file of that name as it
// was and no temporary file behind.
TEST_F(SaveTest, FailedSaveChangesNothing)
{
    const std::wstring pipeName = L"\\\\.\\pipe\\quillmere-save-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE pipe = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    struct Case {
        const char* name;
        fs::path target;
        const char* reason;  // "" for the system's own words
    };
    const Case cases[] = {
        {"name of a folder", m_folder / "folder", "Is a folder"},
        {"read-only file", m_folder / "read-only.bmp", "The file is read-only"},
        {"a device", m_folder / "NUL", "Not a regular file"},
        {"a pipe", fs::path(pipeName), "Not a regular file"},
        {"missing folder", m_folder / "missing" / "picture.bmp", ""},
    };
    const Bytes old = {'o', 'l', 'd'};
    fs::create_directory(m_folder / "folder");
    writeBytes(m_folder / "read-only.bmp", old);
    ASSERT_TRUE(::SetFileAttributesW(wide(m_folder / "read-only.bmp").c_str(), FILE_ATTRIBUTE_READONLY));
    const auto before = namesIn(m_folder);
    TBitmap bitmap;
    fill565(bitmap, 10, 10);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        try {
            bitmap.SaveToFile(utf8(c.target));
        } catch (const Exception& e) {
            message = e.Message();
        }
        const std::string reason = reasonFor(message, c.target);
        EXPECT_FALSE(reason.empty()) << message;
        if (*c.reason != '\0') {
            EXPECT_EQ(reason, c.reason);
        }
        EXPECT_EQ(namesIn(m_folder), before);
    }
    EXPECT_EQ(readBytes(m_folder / "read-only.bmp"), old);
    ::CloseHandle(pipe);
    ::SetFileAttributesW(wide(m_folder / "read-only.bmp").c_str(), FILE_ATTRIBUTE_NORMAL);
}

#endif  // _WIN32
