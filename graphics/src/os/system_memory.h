#pragma once

#include <cstdint>
#include <optional>

namespace classlib::os {

// Bytes the program could still take without the system running out: free
// memory and swap, within any limit set on the program's group of processes.
// Nothing when the system doesn't say.
std::optional<std::uint64_t> availableMemory() noexcept;

}  // namespace classlib::os
