#pragma once

#include "app/platform/os_family.hpp"

namespace tessaran::platform {

// Answers of the agent that name the system: Windows by name only in a Windows build.
inline constexpr const char* kProcessRefused =
    kWindowsBuild ? "Windows refused this process. It may be protected, already closed, or "
                    "require administrator access."
                  : "The system refused this process. It may be protected, already closed, or "
                    "require administrator access.";

// Log lines of a collection launched when the user signs in, followed by its name.
inline constexpr const char* kStartupLaunchLine =
    kWindowsBuild ? "Windows startup launch: " : "Startup launch: ";
inline constexpr const char* kStartupLaunchFailedLine =
    kWindowsBuild ? "Windows startup launch failed: " : "Startup launch failed: ";

}  // namespace tessaran::platform
