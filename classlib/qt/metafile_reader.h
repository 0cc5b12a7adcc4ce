#pragma once

// The open dialog's pane previews metafiles through a helper process; only files
// in this folder and the dialog's tests include this.

#include <optional>
#include <string>

#include "views/picture_preview.h"

namespace classlib {

// The picture in the enhanced or Windows metafile at `path`, drawn at the
// screen's pixels per inch; nothing when it can't be drawn within the helper's
// limits (see metafile_reader.cpp).
std::optional<preview::Picture> readMetafile(const std::string& path);

}  // namespace classlib
