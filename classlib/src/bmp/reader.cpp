#include "bmp/reader.h"

#include "classlib/exception.h"

namespace classlib::bmp {

std::shared_ptr<PixelData> decode(std::span<const std::byte>)
{
    throw Exception("not implemented");
}

std::shared_ptr<PixelData> readFile(const std::string&)
{
    throw Exception("not implemented");
}

}  // namespace classlib::bmp
