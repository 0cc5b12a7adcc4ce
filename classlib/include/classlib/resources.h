#pragma once

#include <string_view>

namespace classlib {

// Data built into the program under a name, such as its icon MAINICON. The
// data must live as long as the program.
void RegisterResource(std::string_view name, std::string_view data);

// The data registered under `name`; empty when there is none.
std::string_view FindResource(std::string_view name) noexcept;

// Registers a resource when a static object of the program is constructed.
struct ResourceRegistration {
    ResourceRegistration(std::string_view name, std::string_view data) { RegisterResource(name, data); }
};

}  // namespace classlib
