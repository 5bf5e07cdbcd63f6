#pragma once

#include <cstddef>
#include <optional>

namespace tessaran::platform {

// Raises this process's soft limit on open descriptors to its hard limit. Linux: setrlimit, as
// far as the kernel's per-process maximum allows. Windows: nothing to do, as sockets and files
// are kernel handles outside the C runtime's descriptor table and no per-process limit applies.
void raiseOpenFileLimit();

// How many descriptors this process may have open; nothing when no such limit applies.
std::optional<std::size_t> openFileLimit();

}  // namespace tessaran::platform
