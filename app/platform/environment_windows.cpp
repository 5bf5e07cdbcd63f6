/*
 * Reads the variable as UTF-16 and converts both name and value through std::filesystem::path,
 * whose u8string form is UTF-8.
 */
#include "app/platform/environment.hpp"

#include <windows.h>

#include <filesystem>

namespace tessaran::platform {

std::string environmentVariable(std::string_view name) {
    const std::u8string utf8Name(name.begin(), name.end());
    const auto wide = std::filesystem::path(utf8Name).wstring();
    const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring value(size, L'\0');
    // The size from the first call counts the terminator and this result does not: for abc they
    // are 4 and 3, so the resize drops it.
    value.resize(::GetEnvironmentVariableW(wide.c_str(), value.data(), size));
    const auto utf8 = std::filesystem::path(value).u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace tessaran::platform
