#pragma once

#include <string_view>

namespace tessaran {

// The argument that starts the agent rather than the window, wherever it stands among the
// arguments. The executable and the module decide the role by this one test.
inline constexpr std::string_view kAgentArgument = "--agent";
inline bool isAgentArgument(std::string_view argument) {
    return argument == kAgentArgument;
}

}  // namespace tessaran
