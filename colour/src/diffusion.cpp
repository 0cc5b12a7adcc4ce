// Error diffusion (Floyd–Steinberg, in serpentine order), exactly:
//
// Rows are taken from the top; even rows (0, 2, ...) run left to right, odd rows
// right to left. Each channel of a pixel, with source value s and the error a it
// has received (an integer, in sixteenths of a level), becomes
//   v    = clamp(s + ((a + 8) >> 4), 0, 255)   >> an arithmetic shift: floor((a + 8) / 16)
//   code = the rounded cut of v (cuts.h)
//   e    = v − L(code)                          at most 4 either way for 5 bits, 2 for 6
// and passes e on in sixteenths: 7e to the next pixel of its row, and 3e, 5e and
// 1e to the pixels of the row below that lie behind, under and ahead of it (in
// its row's direction). Error that would leave the picture is dropped.
//
// The codes depend on every pixel before them, so this is one scalar loop; what
// keeps it fast is that a pixel's carried error (7e) comes out of one table look-up
// indexed by 16 s + 8 + a, the only step one pixel must wait for from the last.
#include "diffusion.h"

#include "colour/cuts.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace colour::detail {
namespace {

// The tables are indexed by i = 16 s + 8 + a + 64 (never negative: a is at least
// 9 × −4 − 7 × 4 = −64), and by i >> 4 = s + ((a + 8) >> 4) + 4, the value v before
// clamping, plus 4.
constexpr int kIndexOffset = 64;
constexpr std::size_t kIndices = 16 * (255 + 9) + 1;  // a is at most 9 × 4 + 7 × 4 = 64
constexpr std::size_t kValues = kIndices / 16 + 1;

constexpr int clampedValue(std::size_t value) noexcept  // from i >> 4
{
    const int v = static_cast<int>(value) - kIndexOffset / 16;
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

constexpr int errorOf(int v, int bits) noexcept
{
    return v - shownLevel(roundedCode(v, bits), bits);
}

// A column's error for the row below is kept as three byte fields (blue, green,
// red: memory order) of one 32-bit word, so one addition serves all three. Each
// field holds the sum of 3, 5 and 1 times e + 4 from the three pixels above, so it
// never goes below 0 nor above 72; a missing pixel counts as e = 0.
static_assert(std::endian::native == std::endian::little, "the fields are read as the word's bytes");
constexpr std::uint32_t kNoError = 0x040404;   // e = 0 in every field: 4
constexpr std::uint32_t kNoErrorSum = 9 * kNoError;  // what a column holds with no error: 36
constexpr std::uint8_t kNoErrorFields[4] = {36, 36, 36, 0};

// By i: 7e, the error carried to the next pixel of the row.
struct Carries {
    std::int8_t five[kIndices];
    std::int8_t six[kIndices];
};

constexpr Carries makeCarries()
{
    Carries carries{};
    for (std::size_t i = 0; i < kIndices; ++i) {
        carries.five[i] = static_cast<std::int8_t>(7 * errorOf(clampedValue(i >> 4), 5));
        carries.six[i] = static_cast<std::int8_t>(7 * errorOf(clampedValue(i >> 4), 6));
    }
    return carries;
}

constexpr Carries kCarries = makeCarries();

// By i >> 4, one channel's part of a pixel: bits 32-47 its code in its place in
// the 5-6-5 word, bits 0-31 e + 4 in its field. The three parts add up to the word
// and the pixel's fields.
struct Parts {
    std::uint64_t blue[kValues];
    std::uint64_t green[kValues];
    std::uint64_t red[kValues];
};

constexpr std::uint64_t partOf(int v, int bits, int wordShift, int field) noexcept
{
    const int code = roundedCode(v, bits);
    const auto word = static_cast<std::uint64_t>(code) << wordShift;
    const auto fieldBits = static_cast<std::uint64_t>(errorOf(v, bits) + 4) << (8 * field);
    return word << 32 | fieldBits;
}

constexpr Parts makeParts()
{
    Parts parts{};
    for (std::size_t j = 0; j < kValues; ++j) {
        const int v = clampedValue(j);
        parts.blue[j] = partOf(v, 5, 0, 0);
        parts.green[j] = partOf(v, 6, 5, 1);
        parts.red[j] = partOf(v, 5, 11, 2);
    }
    return parts;
}

constexpr Parts kParts = makeParts();

// One row in direction kStep (+1 or −1), keeping its error for the row below if
// there is one. `errors` has a slot before and after the row's columns, for the
// error that leaves it.
template <std::ptrdiff_t kStep, bool kRowBelow>
void diffuseRow(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t* errors, std::int32_t width) noexcept
{
    const std::ptrdiff_t first = kStep > 0 ? 0 : width - 1;
    const std::uint8_t* s = src + 3 * first;
    std::uint8_t* d = dst + 2 * first;
    std::uint32_t* e = kRowBelow ? errors + 1 + first : errors;  // a single row has no error row: null
    // Indices and carries as wide as an address, so that none is widened in the loop.
    std::ptrdiff_t carryBlue = 0, carryGreen = 0, carryRed = 0;
    std::uint32_t behind = 0;        // the column behind this pixel, below: all but this pixel's 3e
    std::uint32_t under = kNoError;  // the column under it: 1e from the pixel behind
    for (std::int32_t i = 0; i < width; ++i) {
        const auto* fields = kRowBelow ? reinterpret_cast<const std::uint8_t*>(e) : kNoErrorFields;
        // i = 16 s + 8 + a + 64, a being the column's sum less its 36 plus the carry.
        constexpr std::ptrdiff_t kOffset = 8 + kIndexOffset - 36;
        const std::ptrdiff_t blue = 16 * std::ptrdiff_t(s[0]) + fields[0] + kOffset + carryBlue;
        const std::ptrdiff_t green = 16 * std::ptrdiff_t(s[1]) + fields[1] + kOffset + carryGreen;
        const std::ptrdiff_t red = 16 * std::ptrdiff_t(s[2]) + fields[2] + kOffset + carryRed;
        carryBlue = kCarries.five[blue];
        carryGreen = kCarries.six[green];
        carryRed = kCarries.five[red];
        const std::uint64_t pixel = kParts.blue[blue >> 4] + kParts.green[green >> 4] + kParts.red[red >> 4];
        const auto word = static_cast<std::uint16_t>(pixel >> 32);
        std::memcpy(d, &word, 2);  // little-endian, as the words are
        s += 3 * kStep;
        d += 2 * kStep;
        if constexpr (kRowBelow) {
            const auto error = static_cast<std::uint32_t>(pixel);
            e[-kStep] = behind + 3 * error;  // the first pixel's lands in the slot outside
            behind = under + 5 * error;
            under = error;
            e += kStep;
        }
    }
    if constexpr (kRowBelow)
        e[-kStep] = behind + 3 * kNoError;
}

// A picture one pixel wide, as diffuseRow would make it: all the error that stays
// in the picture goes straight down, 5 sixteenths of it, so the column's error
// stays in a register and a row costs no more than a pixel.
void diffuseColumn(const SourceView& source, const TargetView& target) noexcept
{
    const std::uint8_t* s = source.top;
    std::uint8_t* d = target.top;
    std::uint32_t received = kNoErrorSum;
    for (std::int32_t y = 0; y < source.height; ++y, s += source.stride, d += target.stride) {
        constexpr std::ptrdiff_t kOffset = 8 + kIndexOffset - 36;
        const std::ptrdiff_t blue = 16 * std::ptrdiff_t(s[0]) + (received & 0xFF) + kOffset;
        const std::ptrdiff_t green = 16 * std::ptrdiff_t(s[1]) + (received >> 8 & 0xFF) + kOffset;
        const std::ptrdiff_t red = 16 * std::ptrdiff_t(s[2]) + (received >> 16 & 0xFF) + kOffset;
        const std::uint64_t pixel = kParts.blue[blue >> 4] + kParts.green[green >> 4] + kParts.red[red >> 4];
        const auto word = static_cast<std::uint16_t>(pixel >> 32);
        std::memcpy(d, &word, 2);
        received = 5 * static_cast<std::uint32_t>(pixel) + 4 * kNoError;
    }
}

}  // namespace

void diffusePicture(const SourceView& source, const TargetView& target)
{
    if (source.width <= 0 || source.height <= 0)
        return;
    if (source.width == 1)
        return diffuseColumn(source, target);
    if (source.height == 1)  // no row below to keep error for
        return diffuseRow<1, false>(source.top, target.top, nullptr, source.width);
    std::vector<std::uint32_t> errors(std::size_t(source.width) + 2, kNoErrorSum);
    for (std::int32_t y = 0; y < source.height; ++y) {
        if (y % 2 == 0)
            diffuseRow<1, true>(source.row(y), target.row(y), errors.data(), source.width);
        else
            diffuseRow<-1, true>(source.row(y), target.row(y), errors.data(), source.width);
    }
}

}  // namespace colour::detail
