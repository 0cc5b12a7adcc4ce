#include <classlib/resources.h>

// The program's icon, a PNG built into the program.
extern const std::string_view kMainIconPng;

namespace {
const classlib::ResourceRegistration mainIcon("MAINICON", kMainIconPng);
}  // namespace
