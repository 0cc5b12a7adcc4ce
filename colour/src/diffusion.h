#pragma once

#include "colour/picture.h"

namespace colour::detail {

// Cut::Diffusion of every pixel of `source` into `target`, of the same size.
void diffusePicture(const SourceView& source, const TargetView& target);

}  // namespace colour::detail
