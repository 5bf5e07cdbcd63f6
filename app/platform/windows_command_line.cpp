#include "app/platform/windows_command_line.hpp"

namespace tessaran::platform {

std::string quoteWindowsArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are doubled, and the quote itself escaped.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    // Backslashes before the closing quote are doubled so they do not escape it.
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args) {
    std::string line = quoteWindowsArgument(program);
    for (const auto& argument : args) {
        line.push_back(' ');
        line += quoteWindowsArgument(argument);
    }
    return line;
}

}  // namespace tessaran::platform
