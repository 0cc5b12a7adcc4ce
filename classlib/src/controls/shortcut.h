#pragma once

#include <string>
#include <string_view>

namespace classlib {

// A shortcut's text taken apart: "Ctrl+Shift+S" is S with Ctrl and Shift.
struct ShortCutKey {
    std::string key;  // "A".."Z", "0".."9", "F1".."F24", or a named key such as "Del"
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// Reads "Ctrl+O", "Alt+F4", "Del"...; modifiers in any order, names in any case.
// Throws Exception on a text that names no key.
ShortCutKey ParseShortCut(std::string_view text);

}  // namespace classlib
