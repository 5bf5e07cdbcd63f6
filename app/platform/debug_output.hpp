#pragma once

#include <string_view>

namespace tessaran::platform {

// One diagnostic line for developers, never shown to the user: the debugger's output on Windows,
// standard error elsewhere.
void writeDebugLine(std::string_view line);

}  // namespace tessaran::platform
