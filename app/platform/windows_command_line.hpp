#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaran::platform {

// One argument as the standard Windows rules (CommandLineToArgvW and the C runtime) read it back
// unchanged: quoted when it is empty or holds white space or a double quote, with embedded
// quotes escaped and the backslashes before them (and before the closing quote) doubled.
std::string quoteWindowsArgument(std::string_view argument);

// The program followed by every argument, each quoted as above, separated by single spaces.
std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace tessaran::platform
