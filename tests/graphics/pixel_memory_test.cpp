// Pixel memory: large blocks on huge-page boundaries and given back whole, small
// ones from the heap, zeroed when asked, for bitmaps and the picture state alike.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "graphics/bitmap.h"
#include "graphics/exception.h"
#include "graphics/pixel_memory.h"
#include "pixel_buffer.h"

using namespace classlib;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

#ifdef _WIN32

// Windows maps blocks on its allocation granularity, in small pages: huge ones
// need a privilege ordinary users lack.
constexpr std::size_t kMappedAlignment = 64 * 1024;
constexpr std::size_t kMappedUnit = 4096;

bool mappedAt(const std::uint8_t* p)
{
    MEMORY_BASIC_INFORMATION info{};
    return ::VirtualQuery(p, &info, sizeof info) == sizeof info && info.State == MEM_COMMIT;
}

bool unmappingShows()
{
    return true;
}

bool transparentHugePages()
{
    return false;
}

bool hugePagesAdvised(const std::uint8_t*)
{
    return false;
}

#else

constexpr std::size_t kMappedAlignment = kHugePageBytes;
constexpr std::size_t kMappedUnit = kHugePageBytes;

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// msync fails with ENOMEM exactly where nothing is mapped.
bool mappedAt(const std::uint8_t* p)
{
    const auto page = reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t{kPage} - 1);
    return ::msync(reinterpret_cast<void*>(page), kPage, MS_ASYNC) == 0 || errno != ENOMEM;
}

// True when mappedAt() sees a block unmapped: not under qemu's user-mode emulator
// for 32-bit programs, which keeps what they unmap reserved in its own address space.
bool unmappingShows()
{
    void* block = ::mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return false;
    ::munmap(block, kPage);
    return !mappedAt(static_cast<const std::uint8_t*>(block));
}

// True when the mapping holding `p` was advised to use huge pages ("hg" in its flags).
bool hugePagesAdvised(const std::uint8_t* p)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> from >> dash >> to && dash == '-')
            inside = from <= address && address < to;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return (line + " ").find(" hg ") != std::string::npos;
    }
    return false;
}

// True when the kernel takes huge-page advice and the advice shows in smaps: not
// under qemu's user-mode emulator, which accepts madvise and drops it.
bool transparentHugePages()
{
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(mode, text);
    if (text.find("[never]") != std::string::npos || text.empty())
        return false;
    constexpr std::size_t kBytes = 2 * kHugePageBytes;
    void* block = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return false;
    auto* const p = static_cast<std::uint8_t*>(block);
    const bool shown = ::madvise(block, kBytes, MADV_HUGEPAGE) == 0 && hugePagesAdvised(p);
    ::munmap(block, kBytes);
    return shown;
}

#endif

bool allZero(const std::uint8_t* p, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

}  // namespace

// Sizes either side of the huge-page threshold, through both ways in: bitmaps'
// allocatePixels (one row of `bytes` 8-bit pixels, a multiple of four) and the
// allocator the picture state takes.
TEST(PixelMemory, LargeBlocksAreAlignedAdvisedAndUnmappedWholeSmallOnesComeFromTheHeap)
{
    const std::size_t sizes[] = {4, 4096, kHugePageBytes - 4, kHugePageBytes, kHugePageBytes + 4, 5 * kMiB + 12};
    const colour::PixelAllocator memory = PixelMemory();
    for (const std::size_t bytes : sizes) {
        for (const bool viaAllocator : {false, true}) {
            SCOPED_TRACE(std::to_string(bytes) + (viaAllocator ? " bytes via PixelMemory" : " bytes via allocatePixels"));
            PixelBuffer buffer;
            std::uint8_t* p = nullptr;
            if (viaAllocator) {
                p = memory.allocate(bytes);
            } else {
                buffer = allocatePixels(static_cast<std::int64_t>(bytes), 1, 8, Fill::zero);
                EXPECT_EQ(buffer.get_deleter().bytes, bytes);
                p = buffer.get();
            }
            ASSERT_NE(p, nullptr);
            // Fill::zero holds on both sides of the threshold: mapped and from the heap.
            if (!viaAllocator) {
                EXPECT_TRUE(allZero(p, bytes));
            }
            p[0] = 1;
            p[bytes - 1] = 2;

            const bool large = bytes >= kHugePageBytes;
            const std::uint8_t* lastPage = p + (bytes + kMappedUnit - 1) / kMappedUnit * kMappedUnit - 1;
            if (large) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kMappedAlignment, 0u);
                EXPECT_TRUE(mappedAt(lastPage));  // the last page is whole
                if (transparentHugePages()) {
                    EXPECT_TRUE(hugePagesAdvised(p));
                }
            }
            if (viaAllocator)
                memory.release(p, bytes);
            else
                buffer.reset();
            if (large && unmappingShows()) {
                EXPECT_FALSE(mappedAt(p));
                EXPECT_FALSE(mappedAt(lastPage));
            }
        }
    }
}

// The heap hands back freed blocks with their old bytes: Fill::zero must clear them.
TEST(PixelMemory, SmallZeroFilledPicturesAreZeroEvenInReusedMemory)
{
    for (int round = 0; round < 4; ++round) {
        PixelBuffer dirty = allocatePixels(64, 64, 24, Fill::none);
        std::fill_n(dirty.get(), 64 * 64 * 3, std::uint8_t{0xA5});
        dirty.reset();
        const PixelBuffer clean = allocatePixels(64, 64, 24, Fill::zero);
        ASSERT_TRUE(allZero(clean.get(), 64 * 64 * 3));
    }
}

TEST(PixelMemory, EmptyPicturesHoldNoMemoryAndTheAllocatorStillGivesABlock)
{
    EXPECT_EQ(allocatePixels(0, 100, 24, Fill::zero), nullptr);
    EXPECT_EQ(allocatePixels(100, 0, 24, Fill::none), nullptr);
    const colour::PixelAllocator memory = PixelMemory();
    std::uint8_t* p = memory.allocate(0);
    EXPECT_NE(p, nullptr);
    memory.release(p, 0);
}

// A picture state on this memory keeps its components in mapped pages too.
TEST(PixelMemory, PictureStateBuffersUseIt)
{
    const std::int32_t width = 1024, height = 1024;
    std::vector<std::uint8_t> source(std::size_t{width} * height * 3, 0xFF);
    colour::PictureState state(PixelMemory());
    state.ReducePicture({width, height, source.data(), width * 3});
    const std::uint8_t* components = state.ReducedPixels().data();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(components) % kMappedAlignment, 0u);
    EXPECT_EQ(state.ReducedPixels()[source.size() - 1], 0x1F);
}

namespace {

std::optional<std::uint64_t> g_freeMemory;

std::optional<std::uint64_t> testFreeMemory() noexcept
{
    return g_freeMemory;
}

}  // namespace

// Every way a picture takes memory asks first whether the system has it free,
// and says why when not. Small blocks and a system that doesn't say pass.
TEST(PixelMemory, BlocksLargerThanTheFreeMemoryAreRefusedWithTheReason)
{
    const MemoryProbe previous = setMemoryProbe(testFreeMemory);
    const std::string file = ::testing::TempDir() + "pixel_memory_test_huge.bmp";
    {
        testing_bmp::BmpBuilder huge;  // headers only: 2 GB of 24-bit pixels the file lacks
        huge.width = 16384;
        huge.height = 43690;
        const auto bytes = huge.build();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    struct Case {
        const char* name;
        std::optional<std::uint64_t> free;
        std::function<void()> take;
        const char* refusal;  // null: taken
    };
    const Case cases[] = {
        {"a bitmap's picture", 100 * kMiB, [] { allocatePixels(8192, 8192, 24, Fill::zero); },
         "Not enough memory for a 8192 \u00D7 8192 picture: it needs 201 MB, 105 MB is free"},
        {"a picture state's buffer", 100 * kMiB,
         [] {
             const colour::PixelAllocator memory = PixelMemory();
             memory.release(memory.allocate(192 * kMiB), 192 * kMiB);
         },
         "Not enough memory for the picture: it needs 201 MB, 105 MB is free"},
        {"a file's picture", std::uint64_t{1} << 30,
         [&file] {
             TBitmap bitmap;
             bitmap.LoadFromFile(file);
         },
         "Not enough memory for a 16384 \u00D7 43690 picture: it needs 2.15 GB, 1.07 GB is free"},
        {"a picture that fits", 100 * kMiB, [] { allocatePixels(4096, 4096, 24, Fill::zero); }, nullptr},
        {"a small block", 0, [] { allocatePixels(256, 256, 24, Fill::zero); }, nullptr},
        {"free memory unknown", std::nullopt, [] { allocatePixels(8192, 8192, 24, Fill::zero); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_freeMemory = c.free;
        if (!c.refusal) {
            EXPECT_NO_THROW(c.take());
            continue;
        }
        try {
            c.take();
            ADD_FAILURE() << "taken";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.refusal);
        }
    }
    setMemoryProbe(previous);
    std::remove(file.c_str());
}

// Sizes are checked in 64 bits whatever the width of size_t: a picture past the
// limit is refused in plain words, never wrapped round to a small buffer (on a
// 32-bit system 65536 × 65536 at 24 bits would wrap to exactly 0 bytes).
TEST(PixelMemory, SizesPastTheLimitAreRefusedNotWrapped)
{
    struct Case {
        std::int64_t width;
        std::int64_t height;
        int bitsPerPixel;
        bool fits;
    };
    const Case cases[] = {
        {0x1FFF'FFFF, 1, 32, true},  // 4 bytes short of the limit
        {0x2000'0000, 1, 32, false},
        {65536, 32767, 8, true},
        {65536, 32768, 8, false},  // exactly 2^31 bytes
        {65536, 65536, 24, false},
        {0x7FFF'FFFF, 0x7FFF'FFFF, 64, false},
        {1, 1, 0, false},
        {-1, 1, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                     std::to_string(c.bitsPerPixel));
        EXPECT_EQ(pixelsFit(c.width, c.height, c.bitsPerPixel), c.fits);
        if (!c.fits && c.width > 0 && c.bitsPerPixel > 0) {
            try {
                allocatePixels(c.width, c.height, c.bitsPerPixel, Fill::none);
                ADD_FAILURE() << "allocated";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message().rfind("Picture too large: ", 0), 0u) << e.Message();
            }
        }
    }
}
