#pragma once

#include "app/platform/os_family.hpp"

namespace tessaran::platform {

// Answers of the agent that name the system: Windows by name only in a Windows build.
inline constexpr const char* kProcessRefused =
    kWindowsBuild ? "Windows refused this process. It may be protected, already closed, or "
                    "require administrator access."
                  : "The system refused this process. It may be protected, already closed, or "
                    "require administrator access.";

}  // namespace tessaran::platform
