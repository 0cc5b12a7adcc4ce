#pragma once

#include "colour/kernels.h"
#include "colour/picture.h"

namespace colour::detail {

// Cut::Diffusion of every pixel of `source` into `target`, of the same size, by
// `kernel`: Kernel::Avx2 and Kernel::Avx512 have their own, every other the
// scalar one.
void diffusePicture(const SourceView& source, const TargetView& target, Kernel kernel);

}  // namespace colour::detail
