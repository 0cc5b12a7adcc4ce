// SSSE3 and AVX2 row kernels. Each function carries its own target attribute, so
// the file builds with the default x86-64 flags and runs only where dispatch allows.
#include "cut_codes.h"
#include "row_kernels.h"

#ifdef COLOUR_X86_KERNELS

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace colour::detail {
namespace {

constexpr std::size_t kNoAlignment = ~std::size_t(0);

// Pixels before dst + k × kBytesPerPixel sits on a 64-byte line, or kNoAlignment
// when no k reaches one (an odd address for 2-byte pixels). Found in a few
// operations, as it is asked once a row.
template <std::size_t kBytesPerPixel>
std::size_t headPixels(const std::uint8_t* dst, std::size_t pixels) noexcept
{
    static_assert(kBytesPerPixel == 2 || kBytesPerPixel == 3);
    const std::size_t gap = (64 - reinterpret_cast<std::uintptr_t>(dst) % 64) % 64;  // bytes to the next line
    std::size_t k = 0;
    if constexpr (kBytesPerPixel == 2) {
        if (gap % 2 != 0)
            return kNoAlignment;
        k = gap / 2;
    } else {
        k = gap * 43 % 64;  // 3 × 43 = 129 = 1 (mod 64): k × 3 = gap (mod 64)
    }
    return k < pixels ? k : pixels;
}

// Green bytes keep 6 bits of x >> 2, blue and red 5 bits of x >> 3. Byte j of a run
// that starts on a pixel is green when j % 3 == 1; 96 bytes cover three AVX2 vectors.
struct ReduceMasks {
    alignas(32) std::uint8_t green[96];
    alignas(32) std::uint8_t blueRed[96];
};

constexpr ReduceMasks makeReduceMasks()
{
    ReduceMasks masks{};
    for (int j = 0; j < 96; ++j) {
        masks.green[j] = j % 3 == 1 ? 0x3F : 0;
        masks.blueRed[j] = j % 3 == 1 ? 0 : 0x1F;
    }
    return masks;
}

constexpr ReduceMasks kReduceMasks = makeReduceMasks();

// Streaming loops prefetch their source this far ahead, so more lines are on
// their way from memory than the loads between the arithmetic keep in flight.
constexpr int kPrefetchBytes = 2048;

template <bool kStream>
__attribute__((target("ssse3"))) inline void prefetchLine(const std::uint8_t* src) noexcept
{
    if constexpr (kStream)
        _mm_prefetch(reinterpret_cast<const char*>(src + kPrefetchBytes), _MM_HINT_T0);
}

template <typename Vector>
const Vector* maskAt(const std::uint8_t (&mask)[96], int vector) noexcept
{
    return reinterpret_cast<const Vector*>(mask + vector * int(sizeof(Vector)));
}

__attribute__((target("ssse3"))) inline __m128i reduce128(__m128i x, __m128i green, __m128i blueRed) noexcept
{
    // 16-bit shifts carry bits of the next byte into each low byte; the masks drop them.
    return _mm_or_si128(_mm_and_si128(_mm_srli_epi16(x, 2), green), _mm_and_si128(_mm_srli_epi16(x, 3), blueRed));
}

__attribute__((target("avx2"))) inline __m256i reduce256(__m256i x, __m256i green, __m256i blueRed) noexcept
{
    return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(x, 2), green),
                           _mm256_and_si256(_mm256_srli_epi16(x, 3), blueRed));
}

// Pixel bytes b, g, r, 0 in each 32-bit lane to the 5-6-5 word in its low half:
// b + 32g from the first byte pair, r from the second, then + 2048r.
__attribute__((target("ssse3"))) inline __m128i packLanes128(__m128i pixels) noexcept
{
    const __m128i byteWeights = _mm_set1_epi32(0x00012001);
    const __m128i wordWeights = _mm_set1_epi32(0x08000001);
    return _mm_madd_epi16(_mm_maddubs_epi16(pixels, byteWeights), wordWeights);
}

__attribute__((target("avx2"))) inline __m256i packLanes256(__m256i pixels) noexcept
{
    const __m256i byteWeights = _mm256_set1_epi32(0x00012001);
    const __m256i wordWeights = _mm256_set1_epi32(0x08000001);
    return _mm256_madd_epi16(_mm256_maddubs_epi16(pixels, byteWeights), wordWeights);
}

template <bool kStream>
__attribute__((target("ssse3"))) inline void store128(std::uint8_t* dst, __m128i v) noexcept
{
    if constexpr (kStream)
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst), v);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
}

template <bool kStream>
__attribute__((target("avx2"))) inline void store256(std::uint8_t* dst, __m256i v) noexcept
{
    if constexpr (kStream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst), v);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
}

// The vector loops return how many pixels they did; the caller finishes the rest.

template <bool kStream>
__attribute__((target("ssse3"))) std::size_t reduceLoopSsse3(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept
{
    const __m128i g0 = _mm_load_si128(maskAt<__m128i>(kReduceMasks.green, 0));
    const __m128i g1 = _mm_load_si128(maskAt<__m128i>(kReduceMasks.green, 1));
    const __m128i g2 = _mm_load_si128(maskAt<__m128i>(kReduceMasks.green, 2));
    const __m128i br0 = _mm_load_si128(maskAt<__m128i>(kReduceMasks.blueRed, 0));
    const __m128i br1 = _mm_load_si128(maskAt<__m128i>(kReduceMasks.blueRed, 1));
    const __m128i br2 = _mm_load_si128(maskAt<__m128i>(kReduceMasks.blueRed, 2));
    std::size_t done = 0;
    for (; done + 16 <= pixels; done += 16) {
        const std::uint8_t* s = src + 3 * done;
        std::uint8_t* d = dst + 3 * done;
        prefetchLine<kStream>(s);
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        store128<kStream>(d, reduce128(x0, g0, br0));
        store128<kStream>(d + 16, reduce128(x1, g1, br1));
        store128<kStream>(d + 32, reduce128(x2, g2, br2));
    }
    return done;
}

template <bool kStream>
__attribute__((target("avx2"))) std::size_t reduceLoopAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept
{
    const __m256i g0 = _mm256_load_si256(maskAt<__m256i>(kReduceMasks.green, 0));
    const __m256i g1 = _mm256_load_si256(maskAt<__m256i>(kReduceMasks.green, 1));
    const __m256i g2 = _mm256_load_si256(maskAt<__m256i>(kReduceMasks.green, 2));
    const __m256i br0 = _mm256_load_si256(maskAt<__m256i>(kReduceMasks.blueRed, 0));
    const __m256i br1 = _mm256_load_si256(maskAt<__m256i>(kReduceMasks.blueRed, 1));
    const __m256i br2 = _mm256_load_si256(maskAt<__m256i>(kReduceMasks.blueRed, 2));
    std::size_t done = 0;
    for (; done + 32 <= pixels; done += 32) {
        const std::uint8_t* s = src + 3 * done;
        std::uint8_t* d = dst + 3 * done;
        prefetchLine<kStream>(s);
        prefetchLine<kStream>(s + 64);
        const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        const __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 64));
        store256<kStream>(d, reduce256(x0, g0, br0));
        store256<kStream>(d + 32, reduce256(x1, g1, br1));
        store256<kStream>(d + 64, reduce256(x2, g2, br2));
    }
    return done;
}

// 8 pixels a step: bytes 0-15 give pixels 0-3, bytes 8-23 pixels 4-7, so no load
// reaches past the row.
template <bool kStream>
__attribute__((target("ssse3"))) std::size_t composeLoopSsse3(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept
{
    const __m128i spreadLow = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const __m128i spreadHigh = _mm_setr_epi8(4, 5, 6, -128, 7, 8, 9, -128, 10, 11, 12, -128, 13, 14, 15, -128);
    const __m128i wordsLow = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -128, -128, -128, -128, -128, -128, -128, -128);
    const __m128i wordsHigh = _mm_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, 0, 1, 4, 5, 8, 9, 12, 13);
    std::size_t done = 0;
    for (; done + 8 <= pixels; done += 8) {
        const std::uint8_t* s = src + 3 * done;
        if (done % 16 == 0)
            prefetchLine<kStream>(s);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
        const __m128i low = packLanes128(_mm_shuffle_epi8(a, spreadLow));
        const __m128i high = packLanes128(_mm_shuffle_epi8(b, spreadHigh));
        store128<kStream>(dst + 2 * done, _mm_or_si128(_mm_shuffle_epi8(low, wordsLow), _mm_shuffle_epi8(high, wordsHigh)));
    }
    return done;
}

// 16 pixels a step from two 32-byte loads; the 32-bit lane permutes give each
// 128-bit half the 12 bytes of four pixels, so no load reaches past the row.
template <bool kStream>
__attribute__((target("avx2"))) std::size_t composeLoopAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept
{
    const __m256i firstHalf = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);   // bytes 0-11 | 12-23
    const __m256i secondHalf = _mm256_setr_epi32(2, 3, 4, 0, 5, 6, 7, 0);  // bytes 24-35 | 36-47, loaded from 16
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128,
                                            0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    std::size_t done = 0;
    for (; done + 16 <= pixels; done += 16) {
        const std::uint8_t* s = src + 3 * done;
        prefetchLine<kStream>(s);
        const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16));
        const __m256i a = packLanes256(_mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(x0, firstHalf), spread));
        const __m256i b = packLanes256(_mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(x1, secondHalf), spread));
        // packus works per 128-bit half, giving pixels 0-3, 8-11, 4-7, 12-15.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        store256<kStream>(dst + 2 * done, words);
    }
    return done;
}

// Codes as (v × a + b) >> 8: each byte is paired with its bias, and one
// multiply-add of the pair by (a, 1) gives v × a + b in 16 bits (at most
// 255 × 63 + 255, so it never saturates). The weights follow the bytes' channels:
// lane j of a 16-bit half of vector k holds byte 16k + 8 × half + j for SSSE3,
// and 32k + 16 × lane + 8 × half + j for AVX2, whose unpacks work per 128 bits.
struct CodeWeights {
    alignas(32) std::uint8_t ssse3[3][2][16];
    alignas(32) std::uint8_t avx2[3][2][32];
};

constexpr std::uint8_t multiplierOf(int byte)
{
    return static_cast<std::uint8_t>(byte % 3 == 1 ? kCodeMultiplier6 : kCodeMultiplier5);
}

constexpr CodeWeights makeCodeWeights()
{
    CodeWeights weights{};
    for (int k = 0; k < 3; ++k)
        for (int half = 0; half < 2; ++half) {
            for (int j = 0; j < 8; ++j) {
                weights.ssse3[k][half][2 * j] = multiplierOf(16 * k + 8 * half + j);
                weights.ssse3[k][half][2 * j + 1] = 1;
            }
            for (int i = 0; i < 16; ++i) {
                weights.avx2[k][half][2 * i] = multiplierOf(32 * k + 16 * (i / 8) + 8 * half + i % 8);
                weights.avx2[k][half][2 * i + 1] = 1;
            }
        }
    return weights;
}

constexpr CodeWeights kCodeWeights = makeCodeWeights();

__attribute__((target("ssse3"))) inline __m128i codes128(__m128i x, __m128i bias, const std::uint8_t (&weights)[2][16]) noexcept
{
    const __m128i lo = _mm_maddubs_epi16(_mm_unpacklo_epi8(x, bias), _mm_load_si128(reinterpret_cast<const __m128i*>(weights[0])));
    const __m128i hi = _mm_maddubs_epi16(_mm_unpackhi_epi8(x, bias), _mm_load_si128(reinterpret_cast<const __m128i*>(weights[1])));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

__attribute__((target("avx2"))) inline __m256i codes256(__m256i x, __m256i bias, const std::uint8_t (&weights)[2][32]) noexcept
{
    const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(x, bias), _mm256_load_si256(reinterpret_cast<const __m256i*>(weights[0])));
    const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(x, bias), _mm256_load_si256(reinterpret_cast<const __m256i*>(weights[1])));
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

__attribute__((target("ssse3"))) std::size_t codesLoopSsse3(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels,
                                                            const std::uint8_t* bias) noexcept
{
    std::size_t done = 0;
    for (; done + 16 <= pixels; done += 16)
        for (int k = 0; k < 3; ++k) {
            const std::size_t at = 3 * done + 16 * std::size_t(k);
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bias + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), codes128(x, b, kCodeWeights.ssse3[k]));
        }
    return done;
}

__attribute__((target("avx2"))) std::size_t codesLoopAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels,
                                                          const std::uint8_t* bias) noexcept
{
    std::size_t done = 0;
    for (; done + 32 <= pixels; done += 32)
        for (int k = 0; k < 3; ++k) {
            const std::size_t at = 3 * done + 32 * std::size_t(k);
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bias + at));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + at), codes256(x, b, kCodeWeights.avx2[k]));
        }
    return done;
}

}  // namespace

// A 16-byte load holds 16 / |stride| whole rows, and one shuffle packs them;
// two loads a step.
__attribute__((target("ssse3"))) void packRowsSsse3(std::uint8_t* dst, const std::uint8_t* src, std::ptrdiff_t stride,
                                                    std::size_t rowBytes, std::size_t rows) noexcept
{
    alignas(16) std::uint8_t order[16];
    const std::size_t perLoad = packingOrder(stride, rowBytes, order), loadBytes = perLoad * rowBytes;
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
    const std::ptrdiff_t loadStride = stride * std::ptrdiff_t(perLoad);
    const std::uint8_t* low = stride > 0 ? src : src + stride * std::ptrdiff_t(perLoad - 1);
    std::size_t done = 0;
    for (; done + 2 * perLoad <= rows; done += 2 * perLoad, low += 2 * loadStride, dst += 2 * loadBytes) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + loadStride));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(a, shuffle));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + loadBytes), _mm_shuffle_epi8(b, shuffle));
    }
    for (; done < rows; ++done, dst += rowBytes)
        std::memcpy(dst, src + stride * std::ptrdiff_t(done), rowBytes);
}

namespace {

using Loop = std::size_t (*)(const std::uint8_t*, std::uint8_t*, std::size_t) noexcept;
using Finish = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t) noexcept;

constexpr std::size_t kLineBytes = 64;

template <std::size_t kDstBytes>
void runCached(Loop loop, Finish scalar, const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept
{
    const std::size_t done = loop(src, dst, pixels);
    scalar(src + 3 * done, dst + kDstBytes * done, pixels - done);
}

// With streaming stores only whole 64-byte lines of the target go around the
// cache, `kBlock` pixels at a time; the partial lines at either end of the row
// take cached stores, as a line written both ways is flushed and fetched again.
// No fence here: a fence per row would wait for every row's stores to drain.
template <std::size_t kDstBytes, std::size_t kBlock>
void runRow(Loop cached, Loop streaming, Finish scalar, const std::uint8_t* src, std::uint8_t* dst,
            std::size_t pixels, bool stream) noexcept
{
    static_assert(kBlock * kDstBytes % kLineBytes == 0);
    const std::size_t head = stream ? headPixels<kDstBytes>(dst, pixels) : kNoAlignment;
    std::size_t done = 0;
    if (head != kNoAlignment) {
        runCached<kDstBytes>(cached, scalar, src, dst, head);
        const std::size_t blocks = (pixels - head) / kBlock;
        streaming(src + 3 * head, dst + kDstBytes * head, blocks * kBlock);
        done = head + blocks * kBlock;
    }
    runCached<kDstBytes>(cached, scalar, src + 3 * done, dst + kDstBytes * done, pixels - done);
}

}  // namespace

void reduceSsse3(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept
{
    runRow<3, 64>(reduceLoopSsse3<false>, reduceLoopSsse3<true>, reduceScalar, src, dst, pixels, stream);
}

void composeSsse3(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept
{
    runRow<2, 32>(composeLoopSsse3<false>, composeLoopSsse3<true>, composeScalar, src, dst, pixels, stream);
}

void reduceAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept
{
    runRow<3, 64>(reduceLoopAvx2<false>, reduceLoopAvx2<true>, reduceScalar, src, dst, pixels, stream);
}

void composeAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool stream) noexcept
{
    runRow<2, 32>(composeLoopAvx2<false>, composeLoopAvx2<true>, composeScalar, src, dst, pixels, stream);
}

void biasedCodesSsse3(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, const std::uint8_t* bias) noexcept
{
    const std::size_t done = codesLoopSsse3(src, dst, pixels, bias);
    biasedCodesScalar(src + 3 * done, dst + 3 * done, pixels - done, bias + 3 * done);
}

void biasedCodesAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, const std::uint8_t* bias) noexcept
{
    const std::size_t done = codesLoopAvx2(src, dst, pixels, bias);
    biasedCodesScalar(src + 3 * done, dst + 3 * done, pixels - done, bias + 3 * done);
}

// SSE is not in the 32-bit baseline; only processors that run the SSSE3 and
// AVX2 kernels, the only ones that stream, get here (see kernels.cpp).
__attribute__((target("sse"))) void streamingDone() noexcept
{
    _mm_sfence();
}

}  // namespace colour::detail

#endif
