#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace classlib {

// One entry of a dialog's file-type list.
struct FileType {
    std::string label;                  // as the list shows it, e.g. "Bitmaps (*.bmp)"
    std::vector<std::string> patterns;  // e.g. {"*.bmp"}
};

// The entries of a "label|patterns|label|patterns..." filter; patterns are
// separated by ";". A label without its patterns is dropped.
std::vector<FileType> ParseFilter(std::string_view filter);

// The extension a type's first pattern names ("c" for "*.c"), or "" when it
// names none ("*", "*.*", "photo.bmp").
std::string TypeExtension(const FileType& type);

// The name a save dialog shows once the user picks type `to`: a name whose
// extension belongs to another of `types` takes `to`'s instead, so the
// proposed "photo-565.bmp" becomes "photo-565.c" for C source; any other name
// is left as the user typed it.
std::string NameForType(std::string_view name, const std::vector<FileType>& types, std::size_t to);

}  // namespace classlib
