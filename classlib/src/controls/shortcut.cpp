/*
 * Takes a shortcut's text apart at its plus signs: the parts before the last set modifier flags,
 * and the last names the key. Comparison is in upper case, but the key is stored in one fixed
 * spelling, so "ctrl+delete" gives ctrl and "Del".
 */
#include "controls/shortcut.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "graphics/exception.h"

namespace classlib {

namespace {

std::string upper(std::string_view text)
{
    std::string out(text);
    // The cast matters: toupper is undefined for negative char values.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Named keys as shortcuts write them, each with the spellings accepted.
constexpr std::pair<const char*, const char*> kNamedKeys[] = {
    {"DEL", "Del"},       {"DELETE", "Del"}, {"INS", "Ins"},     {"INSERT", "Ins"},     {"HOME", "Home"},
    {"END", "End"},       {"PGUP", "PgUp"},  {"PGDOWN", "PgDown"}, {"ESC", "Esc"},      {"TAB", "Tab"},
    {"ENTER", "Enter"},   {"SPACE", "Space"}, {"BACKSPACE", "Backspace"}, {"LEFT", "Left"}, {"RIGHT", "Right"},
    {"UP", "Up"},         {"DOWN", "Down"},
};

}  // namespace

ShortCutKey ParseShortCut(std::string_view text)
{
    ShortCutKey result;
    std::string_view rest = text;
    // Always throws; the declared return type only lets callers write `return fail()`.
    const auto fail = [&]() -> ShortCutKey { throw Exception("Unknown shortcut " + std::string(text)); };
    while (true) {
        const std::size_t plus = rest.find('+');
        // A final "+" after a modifier is the plus key itself, which no shortcut here uses.
        if (plus == std::string_view::npos || plus + 1 == rest.size())
            break;
        // An empty part, as in "+S", matches no modifier and fails; a repeated modifier does no
        // harm.
        const std::string modifier = upper(rest.substr(0, plus));
        if (modifier == "CTRL")
            result.ctrl = true;
        else if (modifier == "SHIFT")
            result.shift = true;
        else if (modifier == "ALT")
            result.alt = true;
        else
            return fail();
        rest.remove_prefix(plus + 1);
    }
    const std::string key = upper(rest);
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
        result.key = key;
        return result;
    }
    // At most two characters follow the F, all digits, so stoi can neither throw nor overflow.
    // "F0", "F05" and "F25" are turned down here and find no match below either.
    if (key.size() >= 2 && key[0] == 'F' && key.size() <= 3 &&
        std::all_of(key.begin() + 1, key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        const int n = std::stoi(key.substr(1));
        if (n >= 1 && n <= 24 && key[1] != '0') {
            result.key = key;
            return result;
        }
    }
    for (const auto& [spelling, name] : kNamedKeys)
        if (key == spelling) {
            result.key = name;
            return result;
        }
    return fail();
}

}  // namespace classlib
