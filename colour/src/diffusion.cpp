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
// The codes depend on every pixel before them. The scalar kernel is one loop, kept
// fast by taking a pixel's carried error (7e) out of one table look-up indexed by
// 16 s + 8 + a, the only step one pixel must wait for from the last. The vector
// kernels (further down, AVX2's and AVX-512's) wait one byte shuffle for every
// two pixels and make the rest many pixels at a time.
#include "diffusion.h"

#include "colour/cuts.h"
#include "row_kernels.h"

#ifdef COLOUR_X86_KERNELS
#include <immintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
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

// e by v (0 to 255) for 5 and 6 bits, worked out once: the tables below ask for
// it some hundred thousand times, more than a compiler's constant evaluation allows
// if each worked out the rounded code afresh.
struct Errors {
    std::int8_t five[256];
    std::int8_t six[256];
};

constexpr Errors makeErrors()
{
    Errors errors{};
    for (int v = 0; v < 256; ++v) {
        errors.five[v] = static_cast<std::int8_t>(v - shownLevel(roundedCode(v, 5), 5));
        errors.six[v] = static_cast<std::int8_t>(v - shownLevel(roundedCode(v, 6), 6));
    }
    return errors;
}

constexpr Errors kErrors = makeErrors();

constexpr int errorOf(int v, int bits) noexcept
{
    return bits == 5 ? kErrors.five[v] : kErrors.six[v];
}

// A column's error for the row below is kept as three byte fields (blue, green,
// red: memory order) of one 32-bit word, so one addition serves all three. Each
// field holds the sum of 3, 5 and 1 times e + 4 from the three pixels above, so it
// never goes below 0 nor above 72; a missing pixel counts as e = 0.
static_assert(std::endian::native == std::endian::little, "the fields are read as the word's bytes");
constexpr std::uint32_t kNoError = 0x040404;   // e = 0 in every field: 4
constexpr std::uint32_t kNoErrorSum = 9 * kNoError;  // what a column holds with no error: 36
constexpr std::uint8_t kNoErrorFields[4] = {36, 36, 36, 0};

// By i: `weight` × e, the error in sixteenths a pixel passes one way.
struct WeightedErrors {
    std::int8_t five[kIndices];
    std::int8_t six[kIndices];
};

constexpr WeightedErrors weightedErrors(int weight)
{
    WeightedErrors errors{};
    for (std::size_t i = 0; i < kIndices; ++i) {
        errors.five[i] = static_cast<std::int8_t>(weight * errorOf(clampedValue(i >> 4), 5));
        errors.six[i] = static_cast<std::int8_t>(weight * errorOf(clampedValue(i >> 4), 6));
    }
    return errors;
}

// 7e, the error carried to the next pixel of the row.
constexpr WeightedErrors kCarries = weightedErrors(7);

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

// 5e, the error a pixel passes straight down.
constexpr WeightedErrors kDowns = weightedErrors(5);

// A picture one pixel wide, as diffuseRow would make it: all the error that stays
// in the picture goes straight down, 5 sixteenths of it. Each channel's 5e comes
// from one look-up by its index, so a pixel waits on nothing but that load; the
// word is made beside it.
void diffuseColumn(const SourceView& source, const TargetView& target) noexcept
{
    const std::uint8_t* s = source.top;
    std::uint8_t* d = target.top;
    std::ptrdiff_t downBlue = 0, downGreen = 0, downRed = 0;
    for (std::int32_t y = 0; y < source.height; ++y, s += source.stride, d += target.stride) {
        constexpr std::ptrdiff_t kOffset = 8 + kIndexOffset;
        const std::ptrdiff_t blue = 16 * std::ptrdiff_t(s[0]) + kOffset + downBlue;
        const std::ptrdiff_t green = 16 * std::ptrdiff_t(s[1]) + kOffset + downGreen;
        const std::ptrdiff_t red = 16 * std::ptrdiff_t(s[2]) + kOffset + downRed;
        downBlue = kDowns.five[blue];
        downGreen = kDowns.six[green];
        downRed = kDowns.five[red];
        const std::uint64_t pixel = kParts.blue[blue >> 4] + kParts.green[green >> 4] + kParts.red[red >> 4];
        const auto word = static_cast<std::uint16_t>(pixel >> 32);
        std::memcpy(d, &word, 2);
    }
}

#ifdef COLOUR_X86_KERNELS

// The vector kernels. A channel's whole history is its carried error e, 9 states
// for 5 bits (-4..4) and 5 for 6 bits (-2..2). Knowing a pixel's source value and
// the error from the row above, the pixel is a map from the state before it to the
// state after it, one byte shuffle: so a row is walked by shuffles (blue and green
// in one half of a register, red in the other) instead of a chain of loads, and
// the words and next row's error are made apart, many pixels at a time. Two maps
// compose into one, a map shuffled by the other, so the chain needs a shuffle for
// every two pixels.
//
// With S = 16 s + f + 8 (f the error from above, in sixteenths) and B = S - 7 × the
// lowest e, state k leads to v = clamp((B + 7k) >> 4). The map depends on B alone,
// and, while no v can be clamped, only on B modulo 16 × the span of 4 codes (33
// levels; 16 codes, 65 levels for 6 bits), as the levels repeat with it. So a map
// table holds one period and then each B near the ends as itself.
struct MapTable {
    int lowest;       // the lowest e
    int period;       // of B, while nothing is clamped
    int interiorEnd;  // B from here on may clamp above: v up to 4 (or 2) past B >> 4
    int lowestB;      // B's least value: s = 0, f at its least (9 × the lowest e)
    int highestB;     // B's greatest: s = 255, f at its greatest
    int bits;

    constexpr int entries() const noexcept { return period - lowestB + highestB - interiorEnd + 1; }
};
constexpr MapTable kFiveMaps = {-4, 16 * 33, 16 * (256 - 4), -36 + 8 - 28, 16 * 255 + 36 + 8 - 28, 5};
constexpr MapTable kSixMaps = {-2, 16 * 65, 16 * (256 - 2), -18 + 8 - 14, 16 * 255 + 18 + 8 - 14, 6};

// The table entry of B; computed the same way by the kernel.
constexpr int mapEntry(int b, const MapTable& t) noexcept
{
    if (b < 0)
        return t.period + (b - t.lowestB);
    if (b >= t.interiorEnd)
        return t.period - t.lowestB + (b - t.interiorEnd);
    return b % t.period;
}

// Byte k of a map is the state after the pixel, for state k before it. Green's
// states are 9..13, after blue's 0..8, so one shuffle serves both; other bytes are 0.
struct Maps {
    alignas(16) std::uint8_t five[kFiveMaps.entries()][16];
    alignas(16) std::uint8_t six[kSixMaps.entries()][16];
};

constexpr void fillMap(std::uint8_t (&map)[16], int b, const MapTable& t, int first)
{
    for (int k = 0; k <= -2 * t.lowest; ++k) {
        const int u = (b + 7 * k) >> 4;  // floor
        const int e = errorOf(u < 0 ? 0 : u > 255 ? 255 : u, t.bits);
        map[first + k] = static_cast<std::uint8_t>(first + e - t.lowest);
    }
}

constexpr Maps makeMaps()
{
    Maps maps{};
    for (int b = kFiveMaps.lowestB; b <= kFiveMaps.highestB; ++b)
        fillMap(maps.five[mapEntry(b, kFiveMaps)], b, kFiveMaps, 0);
    for (int b = kSixMaps.lowestB; b <= kSixMaps.highestB; ++b)
        fillMap(maps.six[mapEntry(b, kSixMaps)], b, kSixMaps, 9);
    return maps;
}

constexpr Maps kMaps = makeMaps();

// Every B shares its entry only with B's whose maps are the same: the table is
// exact for every pixel, not only the ones a test meets.
template <std::size_t kEntries>
constexpr bool everyMapHolds(const std::uint8_t (&table)[kEntries][16], const MapTable& t, int first)
{
    for (int b = t.lowestB; b <= t.highestB; ++b) {
        std::uint8_t map[16] = {};
        fillMap(map, b, t, first);
        const std::uint8_t(&entry)[16] = table[mapEntry(b, t)];
        for (int k = first; k <= first - 2 * t.lowest; ++k)  // the bytes fillMap writes; the rest stay 0
            if (map[k] != entry[k])
                return false;
    }
    return true;
}
// Apart, as each is near what a compiler allows a constant evaluation.
static_assert(everyMapHolds(kMaps.five, kFiveMaps, 0));
static_assert(everyMapHolds(kMaps.six, kSixMaps, 9));

constexpr int kChunk = 512;  // pixels walked at a time: the buffers stay in the first cache
constexpr int kSlack = 8;    // state slots either side: overlapping 8-byte stores

// No error, as a state: blue's and red's states 0..8 are e + 4, green's 9..13 are e + 11.
constexpr std::uint8_t kNeutralFive = 4;
constexpr std::uint8_t kNeutralSix = 9 + 2;
constexpr std::uint8_t kNeutral[3] = {kNeutralFive, kNeutralSix, kNeutralFive};  // by channel

// Error from the row above, a byte a channel, one plane each (blue, green, red).
struct Fields {
    std::int8_t* plane[3];
};

// A chunk's pixels by channel (blue, green, red): the byte offset of its map, its
// source value s and its error from above f. Aligned so that the whole-line
// accesses don't straddle lines; every access is unaligned, so still right
// without it (MinGW can't align the stack to 32 bytes).
struct Chunk {
    alignas(64) std::uint16_t offsets[3][kChunk];
    alignas(64) std::uint8_t values[3][kChunk];
    alignas(64) std::int8_t above[3][kChunk];
};

// The states after each pixel of a chunk, a plane a channel; index -1 and n
// are the states either side of it.
struct States {
    std::uint8_t* plane[3];
};

// B / period is (B >> 4) / (period / 16), found by a multiply that is exact for
// every B that is not clamped.
template <const MapTable& t>
constexpr int kMultiplier = 65536 / (t.period / 16) + 1;

template <const MapTable& t>
constexpr bool multiplierExact()
{
    for (int w = 0; w < t.interiorEnd / 16; ++w)
        if ((w * kMultiplier<t>) >> 16 != w / (t.period / 16))
            return false;
    return true;
}
static_assert(multiplierExact<kFiveMaps>() && multiplierExact<kSixMaps>());

template <const MapTable& t>
__attribute__((target("avx2"))) inline __m256i offsetsOf(__m256i b) noexcept
{
    const __m256i q = _mm256_mulhi_epu16(_mm256_srai_epi16(b, 4), _mm256_set1_epi16(kMultiplier<t>));
    __m256i entry = _mm256_sub_epi16(b, _mm256_mullo_epi16(q, _mm256_set1_epi16(t.period)));
    const __m256i low = _mm256_cmpgt_epi16(_mm256_setzero_si256(), b);
    const __m256i high = _mm256_cmpgt_epi16(b, _mm256_set1_epi16(static_cast<short>(t.interiorEnd - 1)));
    entry = _mm256_blendv_epi8(entry, _mm256_add_epi16(b, _mm256_set1_epi16(static_cast<short>(t.period - t.lowestB))), low);
    entry = _mm256_blendv_epi8(
        entry, _mm256_add_epi16(b, _mm256_set1_epi16(static_cast<short>(t.period - t.lowestB - t.interiorEnd))), high);
    return _mm256_slli_epi16(entry, 4);
}

// Byte i of channel c's 16 bytes comes from byte 3i + c of 48: which load, and where.
struct Deinterleave {
    alignas(16) std::uint8_t order[3][3][16];  // [channel][load]
};

constexpr Deinterleave makeDeinterleave()
{
    Deinterleave d{};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 16; ++i)
            for (int load = 0; load < 3; ++load)
                d.order[c][load][i] = static_cast<std::uint8_t>((3 * i + c) / 16 == load ? (3 * i + c) % 16 : 0x80);
    return d;
}

constexpr Deinterleave kDeinterleave = makeDeinterleave();

// Each pixel's map offset, s and f, from its source and the error above: sixteen
// pixels from pixel j of the chunk, or the pixels from j to its end one by one.
template <bool kAbove>
class Prepare {
public:
    Prepare(const std::uint8_t* src, Fields f, std::int32_t x0, Chunk& chunk) noexcept
        : m_src(src + 3 * x0), m_chunk(chunk)
    {
        if constexpr (kAbove) {  // a single row has no fields: null, never to be offset
            for (int c = 0; c < 3; ++c)
                m_fields[c] = f.plane[c] + x0;
        }
    }

    __attribute__((target("avx2"), always_inline)) void sixteen(std::int32_t j) const noexcept
    {
        const std::uint8_t* p = m_src + 3 * j;
        const __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
        for (int c = 0; c < 3; ++c) {
            const auto* order = reinterpret_cast<const __m128i*>(kDeinterleave.order[c]);
            const __m128i bytes =
                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(in[0], _mm_load_si128(order)), _mm_shuffle_epi8(in[1], _mm_load_si128(order + 1))),
                             _mm_shuffle_epi8(in[2], _mm_load_si128(order + 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m_chunk.values[c] + j), bytes);
            // S = 16 s + f + 8
            __m256i sum = _mm256_add_epi16(_mm256_slli_epi16(_mm256_cvtepu8_epi16(bytes), 4), _mm256_set1_epi16(8));
            if constexpr (kAbove) {
                const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_fields[c] + j));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(m_chunk.above[c] + j), f);
                sum = _mm256_add_epi16(sum, _mm256_cvtepi8_epi16(f));
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(m_chunk.above[c] + j), _mm_setzero_si128());
            }
            const __m256i offsets = c == 1 ? offsetsOf<kSixMaps>(_mm256_sub_epi16(sum, _mm256_set1_epi16(14)))
                                           : offsetsOf<kFiveMaps>(_mm256_sub_epi16(sum, _mm256_set1_epi16(28)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(m_chunk.offsets[c] + j), offsets);
        }
    }

    void rest(std::int32_t j, std::int32_t n) const noexcept
    {
        for (; j < n; ++j)
            for (int c = 0; c < 3; ++c) {
                const std::int8_t f = kAbove ? m_fields[c][j] : 0;
                const int sum = 16 * m_src[3 * j + c] + 8 + f;
                m_chunk.values[c][j] = m_src[3 * j + c];
                m_chunk.above[c][j] = f;
                m_chunk.offsets[c][j] = static_cast<std::uint16_t>(
                    16 * (c == 1 ? mapEntry(sum - 14, kSixMaps) : mapEntry(sum - 28, kFiveMaps)));
            }
    }

private:
    const std::uint8_t* m_src;
    const std::int8_t* m_fields[3] = {};
    Chunk& m_chunk;
};

// The serial part: a shuffle a pixel a register, in the row's direction; the
// states are repeated in every byte pair. Eight pixels at a time, each pixel's
// pair is blended into its place of a register, stored once for the eight: a
// store a pixel would cost more than the shuffle.
class Walk {
public:
    Walk(const Chunk& chunk, States states) noexcept : m_chunk(chunk), m_states(states) {}

    // Sixteen pixels, the k-th sixteen in the row's direction of a chunk of n.
    template <int kStep>
    __attribute__((target("avx2"), always_inline)) void sixteen(std::int32_t k, std::int32_t n, __m256i& states) const noexcept
    {
        constexpr auto kEight = std::make_integer_sequence<int, 8>{};
        if constexpr (kStep > 0) {
            eight<kStep>(16 * k, states, kEight);
            eight<kStep>(16 * k + 8, states, kEight);
        } else {
            eight<kStep>(n - 16 * k - 8, states, kEight);
            eight<kStep>(n - 16 * k - 16, states, kEight);
        }
    }

    // The pixels after the whole sixteens.
    template <int kStep>
    __attribute__((target("avx2"), always_inline)) void rest(std::int32_t n, __m256i& states) const noexcept
    {
        const std::int32_t left = n % 16;
        if constexpr (kStep > 0) {
            std::int32_t j = n - left;
            if (left >= 8)
                eight<kStep>(j, states, std::make_integer_sequence<int, 8>{}), j += 8;
            for (; j < n; ++j)
                one(j, j, states);
        } else {
            std::int32_t j = left;
            if (left >= 8)
                eight<kStep>(j - 8, states, std::make_integer_sequence<int, 8>{}), j -= 8;
            // The 16-byte store ends at the pixel: the ones after it store later.
            for (--j; j >= 0; --j)
                one(j, j - 7, states);
        }
    }

private:
    __attribute__((target("avx2"), always_inline)) __m128i map(const std::uint8_t (*table)[16], std::uint16_t offset) const noexcept
    {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(table) + offset));
    }

    // A pixel's maps: blue's and green's in the low half, red's in the high half.
    __attribute__((target("avx2"), always_inline)) __m256i maps(std::uint16_t blue, std::uint16_t green, std::uint16_t red) const noexcept
    {
        const __m128i blueGreen = _mm_or_si128(map(kMaps.five, blue), map(kMaps.six, green));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(blueGreen), map(kMaps.five, red), 1);
    }

    __attribute__((target("avx2"), always_inline)) void step(std::int32_t j, __m256i& states) const noexcept
    {
        states = _mm256_shuffle_epi8(maps(m_chunk.offsets[0][j], m_chunk.offsets[1][j], m_chunk.offsets[2][j]), states);
    }

    // Eight pixels' pairs into the planes, from `at`.
    __attribute__((target("avx2"), always_inline)) void store(std::int32_t at, __m256i states) const noexcept
    {
        // Blue's bytes then green's in the low half, red's in the high half.
        const __m256i apart = _mm256_shuffle_epi8(
            states, _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9,
                                     11, 13, 15));
        const __m128i blueGreen = _mm256_castsi256_si128(apart);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(m_states.plane[0] + at), blueGreen);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(m_states.plane[1] + at), _mm_unpackhi_epi64(blueGreen, blueGreen));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(m_states.plane[2] + at), _mm256_extracti128_si256(apart, 1));
    }

    __attribute__((target("avx2"), always_inline)) void one(std::int32_t j, std::int32_t at, __m256i& states) const noexcept
    {
        step(j, states);
        store(at, states);
    }

    // Eight pixels, two at a time. On the newest cores a shuffle or a blend waits
    // two cycles, so a shuffle a pixel in the chain, or a chain of blends gathering
    // the states, would bound the walk; the chain here has a shuffle for two
    // pixels, and the blends are a tree. The offsets come in three loads, not 24.
    template <int kStep, int... k>
    __attribute__((target("avx2"), always_inline)) void eight(std::int32_t base, __m256i& states,
                                                               std::integer_sequence<int, k...>) const noexcept
    {
        std::uint64_t offsets[3][2];
        for (int c = 0; c < 3; ++c)
            std::memcpy(offsets[c], m_chunk.offsets[c] + base, sizeof offsets[c]);
        const auto offset = [&offsets](int c, int pixel) { return static_cast<std::uint16_t>(offsets[c][pixel / 4] >> (16 * (pixel % 4))); };
        __m256i pixelMaps[8];
        ((pixelMaps[k] = maps(offset(0, k), offset(1, k), offset(2, k))), ...);
        constexpr int kLast = kStep > 0 ? 0 : 7;  // pixel k ^ kLast is the k-th walked
        __m256i after[8];
        ((k % 2 == 0 ? pair(pixelMaps[k ^ kLast], pixelMaps[(k + 1) ^ kLast], states, after[k ^ kLast], after[(k + 1) ^ kLast])
                     : void()),
         ...);
        const __m256i pairs[4] = {_mm256_blend_epi16(after[0], after[1], 0x02), _mm256_blend_epi16(after[2], after[3], 0x08),
                                  _mm256_blend_epi16(after[4], after[5], 0x20), _mm256_blend_epi16(after[6], after[7], 0x80)};
        store(base, _mm256_blend_epi16(_mm256_blend_epi16(pairs[0], pairs[1], 0x0C), _mm256_blend_epi16(pairs[2], pairs[3], 0xC0), 0xF0));
    }

    // Two pixels, the second after the first: the state after both is one shuffle
    // by their maps composed (a map shuffled by the one before it); the state
    // between them is made beside the chain.
    __attribute__((target("avx2"), always_inline)) static void pair(__m256i first, __m256i second, __m256i& states,
                                                                    __m256i& afterFirst, __m256i& afterSecond) noexcept
    {
        afterFirst = _mm256_shuffle_epi8(first, states);
        states = _mm256_shuffle_epi8(_mm256_shuffle_epi8(second, first), states);
        afterSecond = states;
    }

    const Chunk& m_chunk;
    States m_states;
};

// By state, what a pixel in that state gives: repeated in every 16 bytes, as
// byte shuffles look up in their own 16 bytes of a register of 32 or 64.
struct StateTable {
    alignas(64) std::int8_t byState[64];
};

template <typename F>
constexpr StateTable stateTable(F of)
{
    StateTable t{};
    for (int k = 0; k < 64; ++k) {
        const int state = k % 16;
        const int e = state <= 8 ? state - kNeutralFive : state <= 13 ? state - kNeutralSix : 0;  // green's states come after blue's
        t.byState[k] = static_cast<std::int8_t>(of(e));
    }
    return t;
}

// 7e + 72: the error a pixel carries on, plus 8 to round and 64 to keep the sum
// with the error from above (at least -36) a byte from 0 up.
constexpr StateTable kCarried = stateTable([](int e) { return 7 * e + 72; });
constexpr StateTable kError = stateTable([](int e) { return e; });
constexpr StateTable kThrice = stateTable([](int e) { return 3 * e; });
constexpr StateTable kFivefold = stateTable([](int e) { return 5 * e; });

// From the states after each pixel (slots -1 and n hold the ones either side): the
// words, and the error for the row below. The error the pixel ahead gives back (3e)
// is not known for the chunk's last pixel: its column gets it in the next chunk.
template <int kStep, bool kBelow>
class Finish {
public:
    Finish(const Chunk& chunk, States states) noexcept : m_chunk(chunk), m_states(states) {}

    // Every pixel of a chunk of n: 32 at a time, the last 32 overlapping those
    // before them (they make the same bytes again), or one by one if fewer.
    __attribute__((target("avx2"))) void all(std::uint8_t* dst, Fields f, std::int32_t x0, std::int32_t n) const noexcept
    {
        if (n < 32) {
            for (std::int32_t j = 0; j < n; ++j)
                one(dst, f, x0, j);
            return;
        }
        std::int32_t j = 0;
        for (; j + 32 <= n; j += 32)
            thirtyTwo(dst, f, x0, j);
        if (j < n)
            thirtyTwo(dst, f, x0, n - 32);
    }

private:
    __attribute__((target("avx2"), always_inline)) static __m256i table(const StateTable& t) noexcept
    {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(t.byState));
    }

    __attribute__((target("avx2"), always_inline)) static __m256i load(const void* p) noexcept
    {
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }

    // Bytes throughout: v = clamp(s + ((f + 8 + 7e) >> 4)), e being the state
    // before; the shown level is v less the pixel's own e, and the code its top bits.
    __attribute__((target("avx2"), always_inline)) void thirtyTwo(std::uint8_t* dst, Fields f, std::int32_t x0,
                                                                   std::int32_t j) const noexcept
    {
        const __m256i four = _mm256_set1_epi8(4);
        __m256i levels[3];
        for (int c = 0; c < 3; ++c) {
            const std::uint8_t* states = m_states.plane[c] + j;
            const __m256i now = load(states), before = load(states - kStep);
            // (f + 8 + 7e) >> 4, plus 4: 0 to 8.
            const __m256i sum = _mm256_add_epi8(load(m_chunk.above[c] + j), _mm256_shuffle_epi8(table(kCarried), before));
            const __m256i step = _mm256_and_si256(_mm256_srli_epi16(sum, 4), _mm256_set1_epi8(0x0F));
            const __m256i up = _mm256_subs_epu8(step, four), down = _mm256_subs_epu8(four, step);
            const __m256i v = _mm256_subs_epu8(_mm256_adds_epu8(load(m_chunk.values[c] + j), up), down);
            levels[c] = _mm256_sub_epi8(v, _mm256_shuffle_epi8(table(kError), now));
            if constexpr (kBelow) {
                const __m256i ahead = load(states + kStep);
                const __m256i below =
                    _mm256_add_epi8(_mm256_add_epi8(_mm256_shuffle_epi8(table(kThrice), ahead), _mm256_shuffle_epi8(table(kFivefold), now)),
                                    _mm256_shuffle_epi8(table(kError), before));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(f.plane[c] + x0 + j), below);
            }
        }
        // A 5-bit level's code is its top 5 bits, a 6-bit level's its top 6: the
        // word's low byte is blue's code and green's low 3 bits, its high byte
        // green's high 3 bits and red's code.
        const __m256i low = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(levels[0], 3), _mm256_set1_epi8(0x1F)),
                                            _mm256_and_si256(_mm256_slli_epi16(levels[1], 3), _mm256_set1_epi8(char(0xE0))));
        const __m256i high = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(levels[1], 5), _mm256_set1_epi8(0x07)),
                                             _mm256_and_si256(levels[2], _mm256_set1_epi8(char(0xF8))));
        const __m256i first = _mm256_unpacklo_epi8(low, high), second = _mm256_unpackhi_epi8(low, high);
        auto* words = reinterpret_cast<__m256i*>(dst + 2 * (x0 + j));  // little-endian, as the words are
        _mm256_storeu_si256(words, _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(words + 1, _mm256_permute2x128_si256(first, second, 0x31));
    }

    void one(std::uint8_t* dst, Fields f, std::int32_t x0, std::int32_t j) const noexcept
    {
        auto error = [this](std::int32_t at, int c) { return m_states.plane[c][at] - kNeutral[c]; };
        int codes[3];
        for (int c = 0; c < 3; ++c) {
            const int v = m_chunk.values[c][j] + ((m_chunk.above[c][j] + 8 + 7 * error(j - kStep, c)) >> 4);
            codes[c] = ((v < 0 ? 0 : v > 255 ? 255 : v) - error(j, c)) >> (c == 1 ? 2 : 3);
            if constexpr (kBelow)
                f.plane[c][x0 + j] = static_cast<std::int8_t>(3 * error(j + kStep, c) + 5 * error(j, c) + error(j - kStep, c));
        }
        const auto word = static_cast<std::uint16_t>(codes[2] << 11 | codes[1] << 5 | codes[0]);
        std::memcpy(dst + 2 * (x0 + j), &word, 2);
    }

    const Chunk& m_chunk;
    States m_states;
};

// A row's source and target.
struct RowPair {
    const std::uint8_t* src;
    std::uint8_t* dst;
};

// Asks for the source and the target of the chunk after this one (`n` pixels
// from column x0 of `row`, this row or the row below), so they are on their way
// while this one is done: left alone, the next chunk's first loads would wait for
// memory, and so would its stores, for the lines they write into.
inline void prefetchChunk(RowPair row, std::int32_t x0, std::int32_t n) noexcept
{
    for (std::int32_t k = 0; k < 3 * n; k += 64)
        __builtin_prefetch(row.src + 3 * x0 + k);
    for (std::int32_t k = 0; k < 2 * n; k += 64)
        __builtin_prefetch(row.dst + 2 * x0 + k, 1);
}

// The columns of a chunk: the first (the leftmost), and how many.
struct Columns {
    std::int32_t x0, n;
};

// The columns of chunk k of a row `width` wide, taken in direction kStep.
template <int kStep>
Columns columnsOf(std::int32_t k, std::int32_t width) noexcept
{
    const std::int32_t done = k * kChunk;
    const std::int32_t n = width - done < kChunk ? width - done : kChunk;
    return {kStep > 0 ? done : width - done - n, n};
}

// A chunk of a row: its pixels' maps, values and error from above, and the
// states after them.
struct ChunkWork : Columns {
    Chunk chunk;
    std::uint8_t stateSlots[3][kChunk + 2 * kSlack];

    States states() noexcept { return {{stateSlots[0] + kSlack, stateSlots[1] + kSlack, stateSlots[2] + kSlack}}; }
};

// AVX2's stages of a chunk, each a function of its own so that each can have
// its instruction set: a call costs nothing beside a chunk's work.
struct Avx2Stages {
    template <bool kAbove>
    __attribute__((target("avx2"))) static void prepare(const std::uint8_t* src, Fields f, ChunkWork& work) noexcept
    {
        const Prepare<kAbove> prepare(src, f, work.x0, work.chunk);
        std::int32_t j = 0;
        for (; j + 16 <= work.n; j += 16)
            prepare.sixteen(j);
        prepare.rest(j, work.n);
    }

    template <int kStep>
    __attribute__((target("avx2"))) static void walk(ChunkWork& work) noexcept
    {
        const States states = work.states();
        const std::int32_t n = work.n, behind = kStep > 0 ? -1 : n;
        // Blue and green's states in the low half, red's in the high half.
        __m256i walked = _mm256_setr_m128i(
            _mm_set1_epi16(static_cast<short>(states.plane[1][behind] << 8 | states.plane[0][behind])),
            _mm_set1_epi8(static_cast<char>(states.plane[2][behind])));
        const Walk walk(work.chunk, states);
        for (std::int32_t k = 0; k < n / 16; ++k)
            walk.sixteen<kStep>(k, n, walked);
        walk.rest<kStep>(n, walked);
    }

    template <int kStep, bool kBelow>
    __attribute__((target("avx2"))) static void finish(std::uint8_t* dst, Fields f, ChunkWork& work) noexcept
    {
        Finish<kStep, kBelow>(work.chunk, work.states()).all(dst, f, work.x0, work.n);
    }
};

// The AVX-512 kernel, with VBMI's byte permutes: AVX2's walk, and the other
// stages 64 pixels at a time.

// offsetsOf, 32 at a time: masks in place of blends.
template <const MapTable& t>
__attribute__((target("avx512bw"))) inline __m512i offsetsOf(__m512i b) noexcept
{
    const __m512i q = _mm512_mulhi_epu16(_mm512_srai_epi16(b, 4), _mm512_set1_epi16(kMultiplier<t>));
    __m512i entry = _mm512_sub_epi16(b, _mm512_mullo_epi16(q, _mm512_set1_epi16(t.period)));
    const __mmask32 low = _mm512_cmplt_epi16_mask(b, _mm512_setzero_si512());
    const __mmask32 high = _mm512_cmpgt_epi16_mask(b, _mm512_set1_epi16(static_cast<short>(t.interiorEnd - 1)));
    entry = _mm512_mask_add_epi16(entry, low, b, _mm512_set1_epi16(static_cast<short>(t.period - t.lowestB)));
    entry = _mm512_mask_add_epi16(entry, high, b, _mm512_set1_epi16(static_cast<short>(t.period - t.lowestB - t.interiorEnd)));
    return _mm512_slli_epi16(entry, 4);
}

// Byte i of channel c's 64 comes from byte 3i + c of 192: from the first two
// loads by a two-register permute, or, where `third` is set, from the third.
struct WideDeinterleave {
    alignas(64) std::uint8_t firstTwo[3][64];
    alignas(64) std::uint8_t last[3][64];
    std::uint64_t third[3];
};

constexpr WideDeinterleave makeWideDeinterleave()
{
    WideDeinterleave d{};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 64; ++i) {
            const int at = 3 * i + c;
            d.firstTwo[c][i] = static_cast<std::uint8_t>(at % 128);
            d.last[c][i] = static_cast<std::uint8_t>(at % 64);
            if (at >= 128)
                d.third[c] |= std::uint64_t(1) << i;
        }
    return d;
}

constexpr WideDeinterleave kWideDeinterleave = makeWideDeinterleave();

// Byte pair i of the 16-bit values of half h of 64 bytes comes from byte 32h + i
// (its high byte is masked to 0): a byte permute widens where extracting a half
// and widening it would take two steps.
struct Widen {
    alignas(64) std::uint8_t half[2][64];
};

constexpr Widen makeWiden()
{
    Widen w{};
    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < 32; ++i)
            w.half[h][2 * i] = static_cast<std::uint8_t>(32 * h + i);
    return w;
}

constexpr Widen kWiden = makeWiden();

// The low `bits` bits of a mask.
constexpr std::uint64_t lowBits(std::int32_t bits) noexcept
{
    return bits >= 64 ? ~std::uint64_t(0) : bits <= 0 ? 0 : (std::uint64_t(1) << bits) - 1;
}

// The first `bytes` bytes from p (the rest 0), or to p. A masked access costs more
// than a plain one even with every byte in it, so only a chunk's last, partial
// step takes one; it reads and writes nothing past its bytes.
__attribute__((target("avx512bw"), always_inline)) inline __m512i loadFirst(const void* p, std::int32_t bytes) noexcept
{
    return bytes >= 64 ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(lowBits(bytes), p);
}

__attribute__((target("avx512bw"), always_inline)) inline void storeFirst(void* p, __m512i v, std::int32_t bytes) noexcept
{
    if (bytes >= 64)
        _mm512_storeu_si512(p, v);
    else
        _mm512_mask_storeu_epi8(p, lowBits(bytes), v);
}

// The walk is AVX2's: it has no use for wider registers.
struct Avx512Stages : Avx2Stages {
    // The chunk's own arrays take whole steps: what lies past its pixels is made
    // and read but never stored outside them. The chunk's columns are copied out
    // of `work`: read from it, they would wait on every store before them, as a
    // byte's store might have changed them.
    template <bool kAbove>
    __attribute__((target("avx512bw,avx512vl,avx512vbmi"))) static void prepare(const std::uint8_t* src, Fields f,
                                                                                 ChunkWork& work) noexcept
    {
        Chunk& chunk = work.chunk;
        const std::int32_t x0 = work.x0, n = work.n;
        for (std::int32_t j = 0; j < n; j += 64) {
            const std::int32_t count = n - j;
            const std::uint8_t* p = src + 3 * (x0 + j);
            const __m512i in[3] = {loadFirst(p, 3 * count), loadFirst(p + 64, 3 * count - 64), loadFirst(p + 128, 3 * count - 128)};
            for (int c = 0; c < 3; ++c) {
                const __m512i bytes = _mm512_mask_permutexvar_epi8(
                    _mm512_permutex2var_epi8(in[0], _mm512_load_si512(kWideDeinterleave.firstTwo[c]), in[1]),
                    kWideDeinterleave.third[c], _mm512_load_si512(kWideDeinterleave.last[c]), in[2]);
                _mm512_storeu_si512(chunk.values[c] + j, bytes);
                const __m512i above = kAbove ? loadFirst(f.plane[c] + x0 + j, count) : _mm512_setzero_si512();
                _mm512_storeu_si512(chunk.above[c] + j, above);
                // f + 64, never negative, so that both widen as s does.
                const __m512i raised = _mm512_add_epi8(above, _mm512_set1_epi8(64));
                for (int half = 0; half < 2; ++half) {
                    const __m512i widen = _mm512_load_si512(kWiden.half[half]);
                    constexpr __mmask64 kLowBytes = 0x5555555555555555;
                    // S = 16 s + f + 8
                    const __m512i sum = _mm512_add_epi16(
                        _mm512_add_epi16(_mm512_slli_epi16(_mm512_maskz_permutexvar_epi8(kLowBytes, widen, bytes), 4),
                                         _mm512_set1_epi16(8 - 64)),
                        _mm512_maskz_permutexvar_epi8(kLowBytes, widen, raised));
                    const __m512i offsets = c == 1 ? offsetsOf<kSixMaps>(_mm512_sub_epi16(sum, _mm512_set1_epi16(14)))
                                                   : offsetsOf<kFiveMaps>(_mm512_sub_epi16(sum, _mm512_set1_epi16(28)));
                    _mm512_storeu_si512(chunk.offsets[c] + j + 32 * half, offsets);
                }
            }
        }
    }

    __attribute__((target("avx512bw"), always_inline)) static __m512i table(const StateTable& t) noexcept
    {
        return _mm512_load_si512(t.byState);
    }

    // Finish's steps, 64 pixels at a time.
    template <int kStep, bool kBelow>
    __attribute__((target("avx512bw,avx512vl,avx512vbmi"))) static void finish(std::uint8_t* dst, Fields f,
                                                                                ChunkWork& work) noexcept
    {
        const States states = work.states();
        const Chunk& chunk = work.chunk;
        const std::int32_t x0 = work.x0, n = work.n;
        const __m512i four = _mm512_set1_epi8(4);
        const __m512i carried = table(kCarried), error = table(kError), thrice = table(kThrice), fivefold = table(kFivefold);
        for (std::int32_t j = 0; j < n; j += 64) {
            const std::int32_t count = n - j;
            __m512i levels[3];
            for (int c = 0; c < 3; ++c) {
                const __m512i now = _mm512_loadu_si512(states.plane[c] + j), before = _mm512_loadu_si512(states.plane[c] + j - kStep);
                // (f + 8 + 7e) >> 4, plus 4: 0 to 8.
                const __m512i sum = _mm512_add_epi8(_mm512_loadu_si512(chunk.above[c] + j), _mm512_shuffle_epi8(carried, before));
                const __m512i step = _mm512_and_si512(_mm512_srli_epi16(sum, 4), _mm512_set1_epi8(0x0F));
                const __m512i up = _mm512_subs_epu8(step, four), down = _mm512_subs_epu8(four, step);
                const __m512i v = _mm512_subs_epu8(_mm512_adds_epu8(_mm512_loadu_si512(chunk.values[c] + j), up), down);
                levels[c] = _mm512_sub_epi8(v, _mm512_shuffle_epi8(error, now));
                if constexpr (kBelow) {
                    const __m512i ahead = _mm512_loadu_si512(states.plane[c] + j + kStep);
                    const __m512i below = _mm512_add_epi8(
                        _mm512_add_epi8(_mm512_shuffle_epi8(thrice, ahead), _mm512_shuffle_epi8(fivefold, now)),
                        _mm512_shuffle_epi8(error, before));
                    storeFirst(f.plane[c] + x0 + j, below, count);
                }
            }
            const __m512i low = _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi16(levels[0], 3), _mm512_set1_epi8(0x1F)),
                                                _mm512_and_si512(_mm512_slli_epi16(levels[1], 3), _mm512_set1_epi8(char(0xE0))));
            const __m512i high = _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi16(levels[1], 5), _mm512_set1_epi8(0x07)),
                                                 _mm512_and_si512(levels[2], _mm512_set1_epi8(char(0xF8))));
            // The unpacks pair bytes within each 16-byte lane (its first eight words,
            // then its last eight); the permutes put the lanes in order.
            const __m512i first = _mm512_unpacklo_epi8(low, high), second = _mm512_unpackhi_epi8(low, high);
            std::uint8_t* words = dst + 2 * (x0 + j);  // little-endian, as the words are
            storeFirst(words, _mm512_permutex2var_epi64(first, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), second), 2 * count);
            storeFirst(words + 64, _mm512_permutex2var_epi64(first, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), second),
                       2 * count - 64);
        }
    }
};

// A row in direction kStep, a chunk at a time: its maps, its walk, then its words
// and the error it leaves below. The walk is bound by loading its maps, not by
// the other stages, so they gain nothing from being interleaved (they ran slower
// so), and apart each keeps its constants in registers.
template <typename Stages, int kStep, bool kAbove, bool kBelow>
void diffuseRowVector(RowPair row, Fields f, std::int32_t width, const RowPair* nextRow, ChunkWork& work) noexcept
{
    const std::uint8_t* src = row.src;
    std::uint8_t* dst = row.dst;
    const States states = work.states();
    const std::int32_t chunks = (width + kChunk - 1) / kChunk;
    std::uint8_t carried[3] = {kNeutral[0], kNeutral[1], kNeutral[2]};
    for (std::int32_t c = 0; c < chunks; ++c) {
        static_cast<Columns&>(work) = columnsOf<kStep>(c, width);
        const std::int32_t n = work.n;
        // The next chunk's source and target, in this row or the row below (which
        // starts at this row's end), are on their way while this one is done.
        if (c + 1 < chunks) {
            const Columns next = columnsOf<kStep>(c + 1, width);
            prefetchChunk(row, next.x0, next.n);
        } else if (nextRow) {
            const Columns next = columnsOf<-kStep>(0, width);
            prefetchChunk(*nextRow, next.x0, next.n);
        }

        Stages::template prepare<kAbove>(src, f, work);
        // Behind the chunk: the state carried into it; ahead of it, not yet known: no error.
        const std::int32_t behind = kStep > 0 ? -1 : n, ahead = kStep > 0 ? n : -1;
        const std::int32_t first = kStep > 0 ? 0 : n - 1, last = kStep > 0 ? n - 1 : 0;
        for (int ch = 0; ch < 3; ++ch)
            states.plane[ch][behind] = carried[ch];
        Stages::template walk<kStep>(work);
        for (int ch = 0; ch < 3; ++ch) {
            carried[ch] = states.plane[ch][last];
            states.plane[ch][ahead] = kNeutral[ch];
        }
        if (kBelow && c > 0) {  // the last column of the chunk before gets its 3e from this chunk's first pixel
            const std::int32_t column = kStep > 0 ? work.x0 - 1 : work.x0 + n;
            for (int ch = 0; ch < 3; ++ch)
                f.plane[ch][column] = static_cast<std::int8_t>(f.plane[ch][column] + 3 * (states.plane[ch][first] - kNeutral[ch]));
        }
        Stages::template finish<kStep, kBelow>(dst, f, work);
    }
}

template <typename Stages>
void diffusePictureVector(const SourceView& source, const TargetView& target)
{
    ChunkWork work{};  // on the stack: a row alone (cutRowWith) allocates nothing
    if (source.height == 1)
        return diffuseRowVector<Stages, 1, false, false>({source.top, target.top}, {}, source.width, nullptr, work);
    const std::size_t width = static_cast<std::size_t>(source.width);
    std::vector<std::int8_t> fields(3 * width, 0);
    const Fields f = {{fields.data(), fields.data() + width, fields.data() + 2 * width}};
    for (std::int32_t y = 0; y < source.height; ++y) {
        const RowPair row = {source.row(y), target.row(y)};
        if (y + 1 == source.height)
            y % 2 == 0 ? diffuseRowVector<Stages, 1, true, false>(row, f, source.width, nullptr, work)
                       : diffuseRowVector<Stages, -1, true, false>(row, f, source.width, nullptr, work);
        else {
            const RowPair below = {source.row(y + 1), target.row(y + 1)};
            y % 2 == 0 ? diffuseRowVector<Stages, 1, true, true>(row, f, source.width, &below, work)
                       : diffuseRowVector<Stages, -1, true, true>(row, f, source.width, &below, work);
        }
    }
}

#endif

}  // namespace

void diffusePicture(const SourceView& source, const TargetView& target, Kernel kernel)
{
    if (source.width <= 0 || source.height <= 0)
        return;
    if (source.width == 1)
        return diffuseColumn(source, target);
#ifdef COLOUR_X86_KERNELS
    // Narrower rows are cheaper one pixel at a time than through the vector
    // kernel's chunks.
    constexpr std::int32_t kVectorWidth = 32;
    if (kernel == Kernel::Avx512 && source.width >= kVectorWidth)
        return diffusePictureVector<Avx512Stages>(source, target);
    if (kernel == Kernel::Avx2 && source.width >= kVectorWidth)
        return diffusePictureVector<Avx2Stages>(source, target);
#endif
    (void)kernel;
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
