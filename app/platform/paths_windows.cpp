/*
 * Derives the user's folders from APPDATA and asks Windows for the path of the running executable.
 * The other folder functions all build on userConfigBase, so a change there moves them together.
 */
#include "app/platform/paths.hpp"

#include <windows.h>

#include <string>

namespace tessaran::platform {

std::filesystem::path userConfigBase() {
    const DWORD size = ::GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    if (size == 0) {
        return std::filesystem::current_path();
    }
    std::wstring value(size, L'\0');
    // The first call counts the terminating null and this one does not: for C:\A the size is 5,
    // and the resize leaves 4 characters.
    value.resize(::GetEnvironmentVariableW(L"APPDATA", value.data(), size));
    return std::filesystem::path(value);
}

std::filesystem::path userDataBase() {
    return userConfigBase();
}

std::filesystem::path configFolder() {
    return userConfigBase() / L"Tessaran";
}

// Secrets are protected with DPAPI on Windows; no key file is used.
std::filesystem::path userKeyFile() {
    return configFolder() / L"user.key";
}

}  // namespace tessaran::platform

namespace tessaran::platform {

std::filesystem::path currentExecutable() {
    std::wstring buffer(MAX_PATH, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return buffer;
}

}  // namespace tessaran::platform
