// Checks of the host's Windows GUI entry under Wine: the arguments it takes from real UTF-16
// command lines (through host_entry_probe.exe, the real entry with a stand-in for the role logic),
// the conversion of text that is not valid UTF-16, the main thread's COM apartment, and the
// standard streams a parent redirected.
#include "host/command_line_arguments.hpp"

#include "check_report.hpp"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tessaran::host::commandLineArguments;
using tessaran::host::utf8FromUtf16;

// Checks the entry in two ways: directly, by calling the conversion and splitting functions, and
// from outside, by starting the probe program with real command lines. For the second way,
// runProbe sends the child's output to a file, waits for it and parses the lines back into a
// ProbeRun, which the checks compare with the expected values. Both groups of checks record into
// this one report, and main returns what its finish() gives.
CheckReport report("host entry");

// Builds the path from the running program's own folder, so the probe is found whatever the
// working directory is.
std::filesystem::path beside(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(std::wstring(self, length)).parent_path() / name;
}

// The text starts as "{", so a size above 1 means an argument has already been added and a comma
// is due. The brackets keep empty arguments visible: "" and "x" give {[], [x]}.
std::string show(const std::vector<std::string>& arguments) {
    std::string text = "{";
    for (const auto& argument : arguments) {
        text += (text.size() > 1 ? ", [" : "[") + argument + "]";
    }
    return text + "}";
}

struct ProbeRun {
    DWORD exitCode = 0;
    std::string apartment;
    std::vector<std::string> arguments;
    std::string errorOutput;
};

// Takes two digits at a time, so "c3a9" becomes the two bytes of "é". A single digit left at the
// end is ignored, and empty text gives an empty string.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// Starts the probe with the given text after its quoted path as its whole command line, its
// standard output and error written to a file.
ProbeRun runProbe(const std::wstring& argumentText) {
    // The file name is the same for every run and CREATE_ALWAYS empties it, so probes must run one
    // after another.
    const std::filesystem::path output = std::filesystem::temp_directory_path() / L"probe-out.txt";
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE file = ::CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The path is quoted because its folder may contain spaces. The argument text is appended raw,
    // since its quoting is what is being tested.
    std::wstring commandLine = L"\"" + beside(L"host_entry_probe.exe").wstring() + L"\"";
    if (!argumentText.empty()) {
        commandLine += L" " + argumentText;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // Both streams share one inherited handle and therefore one file position, so neither
    // overwrites the other's text.
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION process{};
    ProbeRun run;
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    // Handle inheritance must be TRUE for the child to use the file.
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &process)) {
        ::CloseHandle(file);
        // Differs from the probe's 5, so a failed start cannot pass the exit code check.
        run.exitCode = static_cast<DWORD>(-1);
        return run;
    }
    ::CloseHandle(file);
    ::WaitForSingleObject(process.hProcess, 20000);
    ::GetExitCodeProcess(process.hProcess, &run.exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("apartment ", 0) == 0) {
            run.apartment = line.substr(10);
        } else if (line.rfind("arg ", 0) == 0) {
            // An empty argument arrives as "arg " with no digits and is still added, so the number
            // of arguments stays right.
            run.arguments.push_back(fromHex(line.substr(4)));
        } else if (line != "probe handle output") {
            // Any unrecognised line lands here, from either stream, so stray output makes the
            // error output comparison fail.
            run.errorOutput += line;
        }
    }
    return run;
}

void convertsValidAndRefusesInvalidUtf16() {
    struct Case {
        const char* name;
        std::wstring text;
        std::string expected;
    };
    // Invalid text is expected to give an empty result as a whole, with no replacement character
    // and no valid part kept. The result alone therefore cannot tell invalid text from empty text.
    const Case cases[] = {
        {"ASCII", L"--agent", "--agent"},
        {"accented letters", L"café", "café"},
        {"a surrogate pair", L"x😀y", "x😀y"},
        {"an unpaired high surrogate", std::wstring{L'a', wchar_t(0xD800), L'b'}, ""},
        {"an unpaired low surrogate", std::wstring{wchar_t(0xDC00)}, ""},
        {"a high surrogate at the end", std::wstring{L'x', wchar_t(0xD83D)}, ""},
        {"a pair in the wrong order", std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, ""},
        {"empty text", L"", ""},
    };
    for (const auto& c : cases) {
        const std::string converted = utf8FromUtf16(c.text);
        report.check(std::string("UTF-8 of ") + c.name, converted == c.expected, converted);
    }
    // The lone surrogate sits inside a quoted argument between two valid ones, which shows that
    // the bad argument keeps its place as "" and "three" stays third.
    const std::wstring withInvalid =
        L"prog.exe one \"t" + std::wstring(1, wchar_t(0xD800)) + L"wo\" three";
    const auto arguments = commandLineArguments(withInvalid.c_str());
    report.check("an argument that is not valid UTF-16 becomes empty text",
                 arguments == std::vector<std::string>{"one", "", "three"}, show(arguments));
    report.check("the program name alone gives no arguments",
                 commandLineArguments(L"\"C:\\Program Files\\prog.exe\"").empty());
}

void realCommandLinesArriveSplitAndConverted() {
    struct Case {
        const char* name;
        std::wstring commandLine;
        std::vector<std::string> expected;
    };
    // Backslashes are special just before a quote: a pair gives one backslash, and an odd one left
    // over makes the quote literal. So a\\\"b (three backslashes) arrives as a\"b, while a\\b
    // keeps both.
    const std::vector<Case> cases = {
        {"no arguments", L"", {}},
        {"the agent switch", L"--agent", {"--agent"}},
        {"quoted white space", L"plain \"two words\" café", {"plain", "two words", "café"}},
        {"Arabic, Japanese and an emoji",
         L"مرحبا \"日本語 テキスト\" 😀",
         {"مرحبا", "日本語 テキスト", "😀"}},
        {"an escaped quote after backslashes", L"a\\\\\\\"b", {"a\\\"b"}},
        {"backslashes before a closing quote", L"\"a\\\\\" b", {"a\\", "b"}},
        {"backslashes not before a quote", L"a\\\\b C:\\dir\\", {"a\\\\b", "C:\\dir\\"}},
        {"an empty quoted argument", L"\"\" x", {"", "x"}},
        {"tabs and runs of spaces", L"one\ttwo   three", {"one", "two", "three"}},
        {"an unterminated quote", L"\"quoted end", {"quoted end"}},
        {"the switch inside other text", L"x --agent-y \"--agent\"", {"x", "--agent-y", "--agent"}},
    };
    for (const auto& c : cases) {
        const ProbeRun run = runProbe(c.commandLine);
        report.check(std::string("entry: ") + c.name, run.arguments == c.expected,
                     show(run.arguments) + " (exit " + std::to_string(run.exitCode) + ")");
    }
    // One more run serves the three checks below; 5 is the value the probe's runHost returns.
    const ProbeRun run = runProbe(L"x");
    report.check("entry: the role's exit code is the process's", run.exitCode == 5,
                 std::to_string(run.exitCode));
    report.check("entry: the main thread is a single-threaded COM apartment",
                 run.apartment == "single-threaded", run.apartment);
    report.check("entry: redirected error output stays redirected",
                 run.errorOutput == "probe error output", run.errorOutput);
}

}  // namespace

int main() {
    convertsValidAndRefusesInvalidUtf16();
    realCommandLinesArriveSplitAndConverted();
    return report.finish();
}
