/*
 * Turns a dialog's filter string into a list of file types and uses that list to swap a file
 * name's extension when the user picks another type. ParseFilter builds the list; NameForType then
 * relies on TypeExtension both to recognise the name's present extension and to find the new one.
 * No state is kept between calls.
 */
#include "dialogs/file_types.h"

#include <algorithm>
#include <cctype>

namespace classlib {
namespace {

// Keeps empty pieces, so "a||b" gives "a", "" and "b"; ParseFilter needs them to keep labels and
// patterns paired.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    while (true) {
        const std::size_t at = text.find(separator);
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

}  // namespace

std::vector<FileType> ParseFilter(std::string_view filter)
{
    const std::vector<std::string> parts = split(filter, '|');
    std::vector<FileType> types;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileType type{parts[i], {}};
        for (std::string& pattern : split(parts[i + 1], ';'))
            if (!pattern.empty())
                type.patterns.push_back(std::move(pattern));
        types.push_back(std::move(type));
    }
    return types;
}

std::string TypeExtension(const FileType& type)
{
    if (type.patterns.empty())
        return {};
    const std::string& pattern = type.patterns.front();
    // "*." has nothing after the dot, and a further wildcard as in "*.b?p" names no single
    // extension.
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0 ||
        pattern.find_first_of("*?;", 2) != std::string::npos)
        return {};
    return pattern.substr(2);
}

std::string NameForType(std::string_view name, const std::vector<FileType>& types, std::size_t to)
{
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.find_last_of("/\\");
    // In "dir/.profile" the dot follows the slash directly and starts the name, so it marks no
    // extension.
    if (to >= types.size() || dot == std::string_view::npos || dot == 0 ||
        (slash != std::string_view::npos && dot < slash + 2))
        return std::string(name);
    const std::string_view extension = name.substr(dot + 1);
    const auto sameLetters = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    // The picked type counts too, so "a.BMP" saved as "*.bmp" becomes "a.bmp".
    const bool known = std::any_of(types.begin(), types.end(), [&](const FileType& type) {
        const std::string own = TypeExtension(type);
        return !own.empty() && sameLetters(own, extension);
    });
    const std::string wanted = TypeExtension(types[to]);
    if (!known || wanted.empty())
        return std::string(name);
    return std::string(name.substr(0, dot + 1)) + wanted;
}

}  // namespace classlib
