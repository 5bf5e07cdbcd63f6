/*
 * Builds the user's folders from environment variables, falling back to places below the home
 * folder, and finds the running executable through /proc. The folders are only named here, neither
 * created nor checked.
 */
#include "app/platform/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tessaran::platform {
namespace {

std::filesystem::path fromEnv(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset, so the fallbacks apply to it too.
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path homeFolder() {
    if (auto home = fromEnv("HOME"); !home.empty()) {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return std::filesystem::current_path();
}

}  // namespace

std::filesystem::path userConfigBase() {
    auto xdg = fromEnv("XDG_CONFIG_HOME");
    return xdg.empty() ? homeFolder() / ".config" : xdg;
}

std::filesystem::path userDataBase() {
    auto xdg = fromEnv("XDG_DATA_HOME");
    return xdg.empty() ? homeFolder() / ".local" / "share" : xdg;
}

std::filesystem::path configFolder() {
    // Only this function reads APPDATA: with APPDATA=/a it gives /a/Tessaran, while userConfigBase
    // still follows the XDG rules.
    if (auto appData = fromEnv("APPDATA"); !appData.empty()) {
        return appData / "Tessaran";
    }
    return userConfigBase() / "Tessaran";
}

std::filesystem::path userKeyFile() {
    return userDataBase() / "Tessaran" / "user.key";
}

}  // namespace tessaran::platform

namespace tessaran::platform {

std::filesystem::path currentExecutable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A failed lookup gives an empty path instead of an exception.
    return ec ? std::filesystem::path() : path;
}

}  // namespace tessaran::platform
