// Windows command lines as this system writes them for the programs it starts, read back by a
// plain reading of the standard splitting rules (CommandLineToArgvW for the program name, the C
// runtime's rules for the arguments): every argument must come back unchanged. The host's own
// splitting is the system's CommandLineToArgvW, which runs only on Windows.
#include "app/platform/windows_command_line.hpp"
#include "fuzz/fuzz_input.hpp"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The C runtime's reading of a command line (since 2008): the program name ends at the first
// blank outside quotes, with no escapes; in arguments 2n backslashes before a quote give n and a
// quote that toggles quoting, 2n+1 give n and a literal quote, and "" inside quotes is a quote.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    std::string program;
    bool quoted = false;
    for (; i < line.size() && (quoted || !isBlank(line[i])); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else {
            program.push_back(line[i]);
        }
    }
    out.push_back(program);
    for (;;) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::string argument;
        quoted = false;
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument.push_back('"');
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument.push_back('"');
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, '\\');
                if (i < line.size() && (quoted || !isBlank(line[i]))) {
                    argument.push_back(line[i]);
                    ++i;
                }
            }
        }
        out.push_back(argument);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaran;
    fuzz::FuzzInput input(data, size);
    const std::string program = input.part();
    std::vector<std::string> arguments;
    while (!input.empty()) {
        arguments.push_back(input.part());
    }
    // A program path holds neither quotes nor line ends and names a file, not a folder (the
    // program name is read without escapes, so a final backslash would be doubled); the
    // arguments may hold anything but the terminating zero.
    if (program.empty() || program.back() == '\\' ||
        program.find_first_of("\"\0\n\t", 0, 4) != std::string::npos) {
        return 0;
    }
    for (const auto& argument : arguments) {
        if (argument.find('\0') != std::string::npos) {
            return 0;
        }
    }
    const std::string line = platform::windowsCommandLine(program, arguments);
    std::vector<std::string> expected{program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    if (split(line) != expected) {
        std::cerr << "the command line does not split back: " << line << '\n';
        std::abort();
    }
    return 0;
}
