/*
 * Checks the quoting of arguments for a Windows command line in two ways. One test compares single
 * quoted arguments with exact text; the other builds a whole line, splits it again and expects the
 * original arguments. The splitter is written out here, so the round trip does not depend on a
 * Windows call.
 */
#include "app/platform/windows_command_line.hpp"

#include <gtest/gtest.h>

namespace tessaran::platform {
namespace {

// How the C runtime splits a command line into arguments (for arguments after the program).
std::vector<std::string> splitLikeTheCRuntime(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        // Blanks at the end of the line must not add an empty argument.
        if (i >= line.size()) {
            break;
        }
        std::string arg;
        bool inQuotes = false;
        while (i < line.size() && (inQuotes || (line[i] != ' ' && line[i] != '\t'))) {
            // Backslashes are counted before anything is appended, because their meaning depends
            // on whether a quote follows the run.
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // Before a quote, each pair of backslashes stands for one, and an odd one left
                // over makes the quote literal: three backslashes and a quote give one backslash
                // and a quote.
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg.push_back('"');
                } else if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
                    arg.push_back('"');
                    // Skips the first quote of a doubled pair; the shared step below skips the
                    // second.
                    ++i;
                } else {
                    inQuotes = !inQuotes;
                }
                ++i;
            } else {
                arg.append(backslashes, '\\');
                // Checked again because the run of backslashes may have reached the end of the
                // line or a blank that ends the argument.
                if (i < line.size() && (inQuotes || (line[i] != ' ' && line[i] != '\t'))) {
                    arg.push_back(line[i]);
                    ++i;
                }
            }
        }
        // Added even when empty, so a bare pair of quotes counts as an argument.
        out.push_back(arg);
    }
    return out;
}

TEST(WindowsCommandLine, QuotesOnlyWhereNeeded) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {R"(C:\Program Files\quillarno\)", R"("C:\Program Files\quillarno\\")"},
        {R"("C:\Program Files\q\tessaran_control.exe" --agent)",
         R"("\"C:\Program Files\q\tessaran_control.exe\" --agent")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(back\slash)", R"(back\slash)"},
        {"tab\there", "\"tab\there\""},
    };
    for (const auto& [argument, quoted] : cases) {
        EXPECT_EQ(quoteWindowsArgument(argument), quoted) << argument;
    }
}

TEST(WindowsCommandLine, EveryArgumentSurvivesTheRoundTrip) {
    const std::vector<std::string> args = {
        "ADD",
        R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Run)",
        "/d",
        R"("C:\Program Files (x86)\q\tessaran_control.exe" --agent)",
        "",
        " ",
        "\"",
        "\\",
        "\\\\\"",
        R"(ends with backslash\)",
        R"(ends "quoted" \\)",
        "100% & | ^ < > ( )",
        "$env:PATH",
        "line\nbreak",
        "caf\xc3\xa9",
    };
    const auto line = windowsCommandLine(R"(C:\Windows\System32\reg.exe)", args);
    auto parsed = splitLikeTheCRuntime(line);
    // Stops the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(parsed.empty());
    EXPECT_EQ(parsed.front(), R"(C:\Windows\System32\reg.exe)");
    parsed.erase(parsed.begin());
    EXPECT_EQ(parsed, args);
}

}  // namespace
}  // namespace tessaran::platform
