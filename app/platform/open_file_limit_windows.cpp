#include "app/platform/open_file_limit.hpp"

namespace tessaran::platform {

// Sockets and files are kernel handles: the C runtime's stream limit (_setmaxstdio) does not
// count them, and Windows sets no per-process descriptor limit to raise.
void raiseOpenFileLimit() {}

std::optional<std::size_t> openFileLimit() {
    return std::nullopt;
}

}  // namespace tessaran::platform
