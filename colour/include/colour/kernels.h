#pragma once

#include "colour/picture.h"

#include <cstdint>

namespace colour {

// The row kernels: the plain reference, and each processor family's own (SSSE3,
// AVX2 and AVX-512 on x86, NEON on AArch64). Every kernel gives the same bytes as
// Kernel::Scalar. Kernel::Avx512 asks for AVX-512 with byte permutes (BW, VL and
// VBMI); it has its own error diffusion and takes AVX2's rows for the rest.
enum class Kernel { Scalar, Ssse3, Avx2, Neon, Avx512 };

// Every kernel, whether or not it runs here.
inline constexpr Kernel kKernels[] = {Kernel::Scalar, Kernel::Ssse3, Kernel::Avx2, Kernel::Neon, Kernel::Avx512};

// Cached stores suit pictures that fit in the caches; streaming stores bypass
// them, so a large picture neither evicts its source nor reads its target first.
enum class Stores { Cached, Streaming };

// True when this CPU (and its operating system) can run `kernel`.
bool kernelRuns(Kernel kernel) noexcept;

// The fastest kernel this CPU runs; chosen once.
Kernel fastestKernel() noexcept;

// reduceRow and composeRow with a chosen kernel and store kind; `kernel` must run here.
// Streaming stores reach other threads in order only after streamingDone().
void reduceRowWith(Kernel kernel, Stores stores, const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) noexcept;
void composeRowWith(Kernel kernel, Stores stores, const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) noexcept;

// Orders the streaming stores made so far before any later store.
void streamingDone() noexcept;

// Reduces every row of `source` into `pixels` (width × height × 3 bytes, no row padding).
void reduceRows(const SourceView& source, std::uint8_t* pixels, Kernel kernel = fastestKernel()) noexcept;

// Packs `pixels` (target width × height × 3 component bytes) into every row of `target`.
void composeRows(const std::uint8_t* pixels, const TargetView& target, Kernel kernel = fastestKernel()) noexcept;

}  // namespace colour
