#include "classlib/resources.h"

#include <map>
#include <string>

namespace classlib {
namespace {

// Function-local, so registrations from other static objects find it built.
std::map<std::string, std::string_view, std::less<>>& resources()
{
    static std::map<std::string, std::string_view, std::less<>> table;
    return table;
}

}  // namespace

void RegisterResource(std::string_view name, std::string_view data)
{
    resources()[std::string(name)] = data;
}

std::string_view FindResource(std::string_view name) noexcept
{
    const auto& table = resources();
    const auto it = table.find(name);
    return it == table.end() ? std::string_view() : it->second;
}

}  // namespace classlib
