/*
 * Turns rows of three-byte pixels into reduced channels of 5, 6 and 5 bits, still one byte each,
 * and those into 16-bit words, through a table of row functions per Kernel. The processor is asked
 * once, and the fastest kernel it runs is kept. The whole-picture functions take their row
 * functions from that table, decide from the output size whether to stream, and finish with one
 * fence. Table lookup does not test the processor, so a caller naming a kernel asks kernelRuns
 * first; one that streams single rows calls streamingDone after the last.
 */
#include "colour/kernels.h"

#include "row_kernels.h"
#include "rows.h"

#include <cstddef>

namespace colour {
namespace detail {

// The reference: every other kernel must give these bytes.
void reduceScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept
{
    // The index counts bytes in steps of one pixel. Bytes 200, 100, 50 become 25, 25, 6: the
    // middle channel keeps 6 bits, the outer two 5.
    for (std::size_t i = 0; i < 3 * pixels; i += 3) {
        dst[i] = static_cast<std::uint8_t>(src[i] >> 3);
        dst[i + 1] = static_cast<std::uint8_t>(src[i + 1] >> 2);
        dst[i + 2] = static_cast<std::uint8_t>(src[i + 2] >> 3);
    }
}

void composeScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept
{
    for (std::size_t c = 0; c < pixels; ++c) {
        const std::uint16_t word = Pack565(src[3 * c], src[3 * c + 1], src[3 * c + 2]);
        // The low byte goes first whatever the host's byte order. Reduced 25, 25, 6 give 25 + 32 ×
        // 25 + 2048 × 6 = 0x3339, stored as 0x39, 0x33.
        dst[2 * c] = static_cast<std::uint8_t>(word & 0xFF);
        dst[2 * c + 1] = static_cast<std::uint8_t>(word >> 8);
    }
}

}  // namespace detail

namespace {

// What this processor (and its operating system) runs, asked once.
struct Support {
    bool ssse3 = false, avx2 = false, avx512 = false, neon = false;
};

Support detectSupport() noexcept
{
    Support found;
#ifdef COLOUR_X86_KERNELS
    // Fills the data that __builtin_cpu_supports reads, so it must come before the queries, even
    // when static initialization leads here.
    __builtin_cpu_init();
    found.ssse3 = __builtin_cpu_supports("ssse3");
    found.avx2 = __builtin_cpu_supports("avx2");
    // All three extensions must be present; a processor lacking one of them falls back to Avx2.
    found.avx512 = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512vbmi");
#endif
#ifdef COLOUR_NEON_KERNELS
    found.neon = true;
#endif
    return found;
}

const Support& support() noexcept
{
    static const Support detected = detectSupport();
    return detected;
}

Kernel detectKernel() noexcept
{
    // The order is the preference: the first kernel that runs wins. Kernels not built in keep
    // their flag false in Support and are passed over.
    for (const Kernel kernel : {Kernel::Neon, Kernel::Avx512, Kernel::Avx2, Kernel::Ssse3})
        if (kernelRuns(kernel))
            return kernel;
    return Kernel::Scalar;
}

// Gives the scalar row the table's signature; a request to stream is ignored and ordinary stores
// are used.
void reduceScalarRun(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool) noexcept
{
    detail::reduceScalar(src, dst, pixels);
}

void composeScalarRun(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, bool) noexcept
{
    detail::composeScalar(src, dst, pixels);
}

// The null last entry means no packing function; reduceRows passes it on to forEachRun as it is.
constexpr detail::RowFunctions kScalarRows = {reduceScalarRun, composeScalarRun, detail::biasedCodesScalar, nullptr};
#ifdef COLOUR_X86_KERNELS
constexpr detail::RowFunctions kSsse3Rows = {detail::reduceSsse3, detail::composeSsse3, detail::biasedCodesSsse3,
                                              detail::packRowsSsse3};
constexpr detail::RowFunctions kAvx2Rows = {detail::reduceAvx2, detail::composeAvx2, detail::biasedCodesAvx2,
                                             detail::packRowsSsse3};
#endif
#ifdef COLOUR_NEON_KERNELS
constexpr detail::RowFunctions kNeonRows = {detail::reduceNeon, detail::composeNeon, detail::biasedCodesNeon,
                                             detail::packRowsNeon};
#endif

Stores storesFor(std::size_t targetBytes) noexcept
{
    // The comparison is strict: a target of exactly kStreamingBytes still takes cached stores.
    return targetBytes > detail::kStreamingBytes ? Stores::Streaming : Stores::Cached;
}

}  // namespace

const detail::RowFunctions& detail::rowFunctions(Kernel kernel) noexcept
{
    switch (kernel) {
#ifdef COLOUR_X86_KERNELS
    // Avx512 shares the AVX2 rows here, so choosing it changes nothing for reducing or composing.
    case Kernel::Avx512:
    case Kernel::Avx2:
        return kAvx2Rows;
    case Kernel::Ssse3:
        return kSsse3Rows;
#endif
#ifdef COLOUR_NEON_KERNELS
    case Kernel::Neon:
        return kNeonRows;
#endif
    // A kernel that is not built in gets the scalar rows, which give the same bytes, instead of an
    // error.
    default:
        return kScalarRows;
    }
}

Kernel fastestKernel() noexcept
{
    static const Kernel kernel = detectKernel();
    return kernel;
}

bool kernelRuns(Kernel kernel) noexcept
{
    switch (kernel) {
    case Kernel::Scalar:
        return true;
    case Kernel::Ssse3:
        return support().ssse3;
    case Kernel::Avx2:
        return support().avx2;
    case Kernel::Avx512:
        return support().avx512;
    case Kernel::Neon:
        return support().neon;
    }
    return false;
}

void reduceRowWith(Kernel kernel, Stores stores, const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) noexcept
{
    // The width must not be negative, as the cast would make it a huge count. No fence follows the
    // row.
    detail::rowFunctions(kernel).reduce(src, dst, static_cast<std::size_t>(width), stores == Stores::Streaming);
}

void composeRowWith(Kernel kernel, Stores stores, const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) noexcept
{
    detail::rowFunctions(kernel).compose(src, dst, static_cast<std::size_t>(width), stores == Stores::Streaming);
}

void streamingDone() noexcept
{
#ifdef COLOUR_X86_KERNELS
    // Without SSSE3 nothing streamed, and the fence itself may not exist.
    if (support().ssse3)
        detail::streamingDone();
#endif
}

void reduceRows(const SourceView& source, std::uint8_t* pixels, Kernel kernel) noexcept
{
    const detail::RowFunctions& rows = detail::rowFunctions(kernel);
    // Judged by the bytes of the whole reduced picture, not of one row. The factors are widened
    // before multiplying, so the product is not formed in 32 bits.
    const bool stream = storesFor(std::size_t(source.width) * 3 * std::size_t(source.height)) == Stores::Streaming;
    const std::size_t rowBytes = std::size_t(source.width) * 3;
    detail::forEachRun<3, 3>({source.top, source.stride}, {pixels, static_cast<std::ptrdiff_t>(rowBytes)}, source.width,
                             source.height, detail::kAllRows, rows.packRows,
                             [&](const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::int32_t, bool inPlace) {
                                 // A run streams only when the picture is large enough and
                                 // forEachRun marks the run as in place.
                                 rows.reduce(src, dst, n, stream && inPlace);
                             });
    if (stream)
        streamingDone();
}

void composeRows(const std::uint8_t* pixels, const TargetView& target, Kernel kernel) noexcept
{
    const detail::RunFn compose = detail::rowFunctions(kernel).compose;
    // Measured on the two-byte output, so a 1000 × 1000 picture counts 2,000,000 bytes here but
    // 3,000,000 in reduceRows, and the two may choose differently.
    const bool stream = storesFor(std::size_t(target.width) * 2 * std::size_t(target.height)) == Stores::Streaming;
    const std::size_t rowBytes = std::size_t(target.width) * 3;
    detail::forEachRun<3, 2>({pixels, static_cast<std::ptrdiff_t>(rowBytes)}, {target.top, target.stride}, target.width,
                             target.height, detail::kAllRows, nullptr,
                             [&](const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::int32_t, bool inPlace) {
                                 compose(src, dst, n, stream && inPlace);
                             });
    if (stream)
        streamingDone();
}

}  // namespace colour
