#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaran::remote {

// A command line that does not fit the command; the message says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Arguments {
    std::string command;
    std::vector<std::string> positionals;
    // Option names without the leading "--"; flags carry the empty text.
    std::map<std::string, std::string> options;

    bool has(const std::string& name) const { return options.contains(name); }
    std::optional<std::string> value(const std::string& name) const;
    // The port option, or the given default; 1 to 65535.
    unsigned short port(unsigned short fallback) const;
};

// The command names in the order the overview lists them.
const std::vector<std::string>& commandNames();

// Splits the arguments after the program name. "--help" anywhere yields the command with the
// help flag set and nothing else checked. Throws UsageError for an unknown command or option, a
// missing option value, or a wrong number of positional arguments.
Arguments parseArguments(const std::vector<std::string>& args);

// The overview of all commands, or the help of one.
std::string usageText();
std::string helpText(const std::string& command);

}  // namespace tessaran::remote
