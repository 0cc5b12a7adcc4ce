// The end-to-end test's helper, so the test needs no scripting language:
//   screen_check make noise|photo|gradient WIDTH HEIGHT FILE.bmp [BLOCK]
//     writes a 24-bit bitmap: `noise` gives neighbours unlike each other, so a
//     pixel taken from the wrong place shows; `photo` is smooth gradients and
//     soft shapes, where the 5-6-5 steps show as bands; `gradient` runs red up
//     and blue down across, green up down the picture, one level a pixel.
//     With BLOCK, each pixel of the picture WIDTH / BLOCK x HEIGHT / BLOCK
//     fills a BLOCK x BLOCK square: a huge picture that shrinks, pixel for
//     pixel, to a small one whose file is quick to make.
//   screen_check compare SCREEN.ppm X Y LEFT.ppm [RIGHT.ppm]
//     for the window whose top-left corner is at X, Y on SCREEN: the left
//     picture area must show LEFT and the right one RIGHT, each stretched over
//     320 x 240 by taking the source pixel under each screen pixel's centre.
//     The areas lie 8 and 344 pixels right of X, at one height below the menu
//     bar, which is searched for. Exit 0 on a match, 1 otherwise.
//   screen_check zoomed SCREEN.ppm SCALE LEFT.ppm RIGHT.ppm
//     SCREEN shows LEFT whole, each pixel as a SCALE x SCALE block, and RIGHT
//     the same way at the same height further right. Exit 0 if so, 1 otherwise.
//   screen_check cut exact|round|ordered|diffuse IN.ppm OUT.ppm
//     writes IN cut to 5-6-5 words by the colour core's cut, each word shown
//     as a display shows it (the code's bits repeated below it): what the
//     right area shows, and what a saved bitmap of the words reads back as.
//   screen_check near A.ppm B.ppm
//     the pictures have one size and no channel differs by more than 1, as
//     readers that widen 5- and 6-bit values in their own ways may give.
//     Exit 0 if so, 1 otherwise.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <colour/cuts.h>

#include "bmp_builder.h"

namespace {

constexpr int kAreaWidth = 320;
constexpr int kAreaHeight = 240;
constexpr int kLeftArea = 8;
constexpr int kRightArea = 344;
constexpr int kMaxMenuBar = 120;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

Image readPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Image image;
    in >> magic >> image.width >> image.height >> maxValue;
    in.get();
    if (!in || magic != "P6" || maxValue != 255 || image.width < 0 || image.height < 0)
        throw std::runtime_error(path + ": not an 8-bit binary PPM");
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    if (!in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size())))
        throw std::runtime_error(path + ": cut short");
    return image;
}

// Pixel `dst` of `dstLength` stretched from `srcLength` takes the source pixel under its centre.
int nearest(int dst, int dstLength, int srcLength)
{
    return static_cast<int>((2 * std::int64_t{dst} + 1) * srcLength / (2 * std::int64_t{dstLength}));
}

// Screen pixels of the area at `left`, `top` unlike `picture` stretched over it;
// an empty picture leaves the area as the window's face, which is not checked.
int mismatches(const Image& screen, int left, int top, const Image& picture, bool report)
{
    if (picture.width == 0 || picture.height == 0)
        return 0;
    if (left + kAreaWidth > screen.width || top + kAreaHeight > screen.height)
        return kAreaWidth * kAreaHeight;
    int count = 0;
    for (int y = 0; y < kAreaHeight; ++y)
        for (int x = 0; x < kAreaWidth; ++x) {
            const std::uint8_t* want = picture.at(nearest(x, kAreaWidth, picture.width), nearest(y, kAreaHeight, picture.height));
            const std::uint8_t* got = screen.at(left + x, top + y);
            if (want[0] == got[0] && want[1] == got[1] && want[2] == got[2])
                continue;
            if (report && count < 5)
                std::fprintf(stderr, "  at %d,%d of the area: screen %02x%02x%02x, expected %02x%02x%02x\n", x, y, got[0],
                             got[1], got[2], want[0], want[1], want[2]);
            ++count;
        }
    return count;
}

int compare(const std::vector<std::string>& args)
{
    if (args.size() < 4 || args.size() > 5)
        throw std::runtime_error("compare SCREEN.ppm X Y LEFT.ppm [RIGHT.ppm]");
    const Image screen = readPpm(args[0]);
    const int x = std::stoi(args[1]);
    const int y = std::stoi(args[2]);
    const Image left = readPpm(args[3]);
    const Image right = args.size() == 5 ? readPpm(args[4]) : Image{};
    int best = -1;
    int bestCount = 0;
    for (int top = y; top < y + kMaxMenuBar; ++top) {
        const int count = mismatches(screen, x + kLeftArea, top, left, false) +
                          mismatches(screen, x + kRightArea, top, right, false);
        if (count == 0)
            return 0;
        if (best < 0 || count < bestCount) {
            best = top;
            bestCount = count;
        }
    }
    std::fprintf(stderr, "closest match %d pixels off, with the areas' top at y = %d\n", bestCount, best);
    std::fprintf(stderr, "left area:\n");
    mismatches(screen, x + kLeftArea, best, left, true);
    std::fprintf(stderr, "right area:\n");
    mismatches(screen, x + kRightArea, best, right, true);
    return 1;
}

// Whether `picture`, each pixel a `scale`-square block, lies on `screen` with its top-left at x, y.
bool showsZoomed(const Image& screen, int x, int y, const Image& picture, int scale)
{
    if (x + picture.width * scale > screen.width || y + picture.height * scale > screen.height)
        return false;
    for (int j = 0; j < picture.height * scale; ++j)
        for (int i = 0; i < picture.width * scale; ++i) {
            const std::uint8_t* want = picture.at(i / scale, j / scale);
            const std::uint8_t* got = screen.at(x + i, y + j);
            if (want[0] != got[0] || want[1] != got[1] || want[2] != got[2])
                return false;
        }
    return true;
}

int zoomed(const std::vector<std::string>& args)
{
    if (args.size() != 4)
        throw std::runtime_error("zoomed SCREEN.ppm SCALE LEFT.ppm RIGHT.ppm");
    const Image screen = readPpm(args[0]);
    const int scale = std::stoi(args[1]);
    const Image left = readPpm(args[2]);
    const Image right = readPpm(args[3]);
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            if (!showsZoomed(screen, x, y, left, scale))
                continue;
            for (int rx = x + left.width * scale; rx < screen.width; ++rx)
                if (showsZoomed(screen, rx, y, right, scale))
                    return 0;
            std::fprintf(stderr, "the left picture shows at %d,%d, the right one not beside it\n", x, y);
            return 1;
        }
    std::fprintf(stderr, "the left picture shows nowhere at %dx\n", scale);
    return 1;
}

void writePpm(const std::string& path, const Image& image)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
    if (!out.flush())
        throw std::runtime_error(path + ": cannot write");
}

int cut(const std::vector<std::string>& args)
{
    const std::vector<std::string> names = {"exact", "round", "ordered", "diffuse"};
    const colour::Cut cuts[] = {colour::Cut::Exact, colour::Cut::Rounded, colour::Cut::Ordered,
                                colour::Cut::Diffusion};
    std::size_t which = 0;
    while (which < names.size() && (args.empty() || names[which] != args[0]))
        ++which;
    if (args.size() != 3 || which == names.size())
        throw std::runtime_error("cut exact|round|ordered|diffuse IN.ppm OUT.ppm");
    Image image = readPpm(args[1]);
    const std::size_t pixels = image.rgb.size() / 3;
    std::vector<std::uint8_t> bgr(image.rgb.size());
    for (std::size_t i = 0; i < pixels; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            bgr[3 * i + c] = image.rgb[3 * i + 2 - c];
    std::vector<std::uint8_t> words(pixels * 2);
    colour::cutPicture({image.width, image.height, bgr.data(), std::ptrdiff_t{image.width} * 3},
                       {image.width, image.height, words.data(), std::ptrdiff_t{image.width} * 2}, cuts[which]);
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned word = words[2 * i] | unsigned{words[2 * i + 1]} << 8;
        image.rgb[3 * i] = colour::shownLevel5(static_cast<std::uint8_t>(word >> 11));
        image.rgb[3 * i + 1] = colour::shownLevel6(static_cast<std::uint8_t>(word >> 5 & 0x3F));
        image.rgb[3 * i + 2] = colour::shownLevel5(static_cast<std::uint8_t>(word & 0x1F));
    }
    writePpm(args[2], image);
    return 0;
}

int near(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        throw std::runtime_error("near A.ppm B.ppm");
    const Image a = readPpm(args[0]);
    const Image b = readPpm(args[1]);
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "%d x %d against %d x %d\n", a.width, a.height, b.width, b.height);
        return 1;
    }
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        if (std::abs(int{a.rgb[i]} - int{b.rgb[i]}) <= 1)
            continue;
        const std::size_t pixel = i / 3;
        std::fprintf(stderr, "at %zu,%zu channel %zu: %d against %d\n", pixel % std::size_t(a.width),
                     pixel / std::size_t(a.width), i % 3, a.rgb[i], b.rgb[i]);
        return 1;
    }
    return 0;
}

std::uint8_t clampByte(double v)
{
    return static_cast<std::uint8_t>(std::lround(v < 0 ? 0 : v > 255 ? 255 : v));
}

// 0xRRGGBB of pixel x, y (from the top).
std::uint32_t noisePixel(int x, int y)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & 0xFFFFFF;
}

std::uint32_t photoPixel(int x, int y, int width, int height)
{
    const double u = double(x) / width;
    const double v = double(y) / height;
    // A sky-like vertical blend, a warm horizon, and two soft discs.
    double r = 40 + 150 * v + 60 * u;
    double g = 90 + 110 * v - 30 * u;
    double b = 220 - 120 * v;
    const double sun = std::hypot(u - 0.72, v - 0.32) / 0.16;
    if (sun < 1.6) {
        const double t = std::exp(-sun * sun * 1.5);
        r += (255 - r) * t;
        g += (225 - g) * t;
        b += (150 - b) * t;
    }
    const double hill = std::hypot((u - 0.25) / 1.4, v - 1.15) / 0.55;
    if (hill < 1) {
        const double t = (1 - hill) * 3 > 1 ? 1 : (1 - hill) * 3;
        r += (30 + 40 * v - r) * t;
        g += (110 + 60 * u - g) * t;
        b += (40 - b) * t;
    }
    return std::uint32_t{clampByte(r)} << 16 | std::uint32_t{clampByte(g)} << 8 | clampByte(b);
}

std::uint32_t gradientPixel(int x, int y)
{
    const std::uint32_t level = static_cast<std::uint32_t>(x) & 0xFF;
    return level << 16 | (static_cast<std::uint32_t>(y) & 0xFF) << 8 | (0xFF - level);
}

int make(const std::vector<std::string>& args)
{
    if ((args.size() != 4 && args.size() != 5) ||
        (args[0] != "noise" && args[0] != "photo" && args[0] != "gradient"))
        throw std::runtime_error("make noise|photo|gradient WIDTH HEIGHT FILE.bmp [BLOCK]");
    const int width = std::stoi(args[1]);
    const int height = std::stoi(args[2]);
    const int block = args.size() == 5 ? std::stoi(args[4]) : 1;
    if (width <= 0 || height <= 0 || width > 10000 || height > 10000 || block <= 0 || block > width ||
        block > height)
        throw std::runtime_error("size out of range");
    const int smallWidth = width / block;
    const int smallHeight = height / block;
    // Each row is written as it is made: a huge picture is never held whole.
    testing_bmp::BmpBuilder bmp;
    bmp.width = width;
    bmp.height = height;  // bottom-up, as most files are
    std::vector<std::uint8_t> header = bmp.build();
    const std::uint64_t rowBytes = (std::uint64_t{3} * static_cast<std::uint64_t>(width) + 3) / 4 * 4;
    const auto imageSize = static_cast<std::uint32_t>(rowBytes * static_cast<std::uint64_t>(height));
    const auto put32 = [&header](std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i)
            header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put32(2, static_cast<std::uint32_t>(header.size()) + imageSize);  // the file's size
    put32(34, imageSize);  // the information header's image size
    std::ofstream out(args[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    std::vector<char> bytes;
    int madeFor = -1;  // the small picture's row in `bytes`
    for (int n = 0; n < height; ++n) {
        const int sy = (height - 1 - n) / block;
        if (sy != madeFor) {
            bytes.clear();
            for (int x = 0; x < width; ++x) {
                const int sx = x / block;
                const std::uint32_t value = args[0] == "noise"   ? noisePixel(sx, sy)
                                            : args[0] == "photo" ? photoPixel(sx, sy, smallWidth, smallHeight)
                                                                 : gradientPixel(sx, sy);
                bytes.insert(bytes.end(), {static_cast<char>(value), static_cast<char>(value >> 8),
                                           static_cast<char>(value >> 16)});
            }
            bytes.resize(rowBytes, 0);
            madeFor = sy;
        }
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    if (!out.flush())
        throw std::runtime_error(args[3] + ": cannot write");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "make")
            return make(args);
        if (mode == "compare")
            return compare(args);
        if (mode == "near")
            return near(args);
        if (mode == "zoomed")
            return zoomed(args);
        if (mode == "cut")
            return cut(args);
        throw std::runtime_error("usage: screen_check make|compare|zoomed|near|cut ...");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "screen_check: %s\n", e.what());
        return 2;
    }
}
