#include "colour/kernels.h"

#include "row_kernels.h"

#include <cstddef>

namespace colour {
namespace detail {

// The reference: every other kernel must give these bytes.
void reduceScalar(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept
{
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
        dst[2 * c] = static_cast<std::uint8_t>(word & 0xFF);
        dst[2 * c + 1] = static_cast<std::uint8_t>(word >> 8);
    }
}

}  // namespace detail

namespace {

// Pictures whose output is larger than this go around the caches: warm or not,
// they would not stay there, and streaming spares reading the target first.
constexpr std::size_t kStreamingBytes = std::size_t(8) << 20;

Kernel detectKernel() noexcept
{
#ifdef COLOUR_X86_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return Kernel::Avx2;
    if (__builtin_cpu_supports("ssse3"))
        return Kernel::Ssse3;
#endif
    return Kernel::Scalar;
}

}  // namespace

Kernel fastestKernel() noexcept
{
    static const Kernel kernel = detectKernel();
    return kernel;
}

bool kernelRuns(Kernel kernel) noexcept
{
    return static_cast<int>(kernel) <= static_cast<int>(fastestKernel());
}

void reduceRowWith(Kernel kernel, Stores stores, const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) noexcept
{
    const auto pixels = static_cast<std::size_t>(width);
    [[maybe_unused]] const bool stream = stores == Stores::Streaming;
    switch (kernel) {
#ifdef COLOUR_X86_KERNELS
    case Kernel::Avx2:
        return detail::reduceAvx2(src, dst, pixels, stream);
    case Kernel::Ssse3:
        return detail::reduceSsse3(src, dst, pixels, stream);
#endif
    default:
        return detail::reduceScalar(src, dst, pixels);
    }
}

void composeRowWith(Kernel kernel, Stores stores, const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) noexcept
{
    const auto pixels = static_cast<std::size_t>(width);
    [[maybe_unused]] const bool stream = stores == Stores::Streaming;
    switch (kernel) {
#ifdef COLOUR_X86_KERNELS
    case Kernel::Avx2:
        return detail::composeAvx2(src, dst, pixels, stream);
    case Kernel::Ssse3:
        return detail::composeSsse3(src, dst, pixels, stream);
#endif
    default:
        return detail::composeScalar(src, dst, pixels);
    }
}

void streamingDone() noexcept
{
#ifdef COLOUR_X86_KERNELS
    // Without SSSE3 nothing streamed, and the fence itself may not exist.
    if (kernelRuns(Kernel::Ssse3))
        detail::streamingDone();
#endif
}

void reduceRows(const SourceView& source, std::uint8_t* pixels, Kernel kernel) noexcept
{
    const std::size_t rowBytes = std::size_t(source.width) * 3;
    const Stores stores = rowBytes * std::size_t(source.height) > kStreamingBytes ? Stores::Streaming : Stores::Cached;
    for (std::int32_t r = 0; r < source.height; ++r)
        reduceRowWith(kernel, stores, source.row(r), pixels + std::size_t(r) * rowBytes, source.width);
    if (stores == Stores::Streaming)
        streamingDone();
}

void composeRows(const std::uint8_t* pixels, const TargetView& target, Kernel kernel) noexcept
{
    const std::size_t rowBytes = std::size_t(target.width) * 3;
    const Stores stores = std::size_t(target.width) * 2 * std::size_t(target.height) > kStreamingBytes ? Stores::Streaming : Stores::Cached;
    for (std::int32_t r = 0; r < target.height; ++r)
        composeRowWith(kernel, stores, pixels + std::size_t(r) * rowBytes, target.row(r), target.width);
    if (stores == Stores::Streaming)
        streamingDone();
}

}  // namespace colour
