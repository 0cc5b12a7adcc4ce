// Feeds arbitrary text to the form description parser.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "classlib/form_reader.h"
#include "graphics/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        classlib::ParseForm(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const classlib::Exception&) {
    }
    return 0;
}
