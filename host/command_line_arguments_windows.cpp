/*
 * Splits a wide command line with the system's parser and converts the pieces after the program
 * name to UTF-8, one by one.
 */
#include "host/command_line_arguments.hpp"

#include <windows.h>

#include <shellapi.h>

#include <memory>

namespace tessaran::host {
namespace {

// CommandLineToArgvW returns pointers and text in one block, so a single LocalFree releases both.
struct LocalFreeDeleter {
    void operator()(LPWSTR* block) const { ::LocalFree(block); }
};

}  // namespace

std::string utf8FromUtf16(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // The first call only measures. With an explicit length no terminating zero is counted: é is
    // one unit in and two bytes out.
    const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                           nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, out.data(), size,
                          nullptr, nullptr);
    return out;
}

std::vector<std::string> commandLineArguments(const wchar_t* commandLine) {
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalFreeDeleter> split(
        ::CommandLineToArgvW(commandLine, &count));
    std::vector<std::string> arguments;
    // A failed split gives no arguments; one that cannot be converted stays as an empty string,
    // keeping its position.
    for (int i = 1; split && i < count; ++i) {
        arguments.push_back(utf8FromUtf16(split.get()[i]));
    }
    return arguments;
}

}  // namespace tessaran::host
