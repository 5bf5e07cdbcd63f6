/*
 * Loads data\app.dll from the executable's own folder and passes control to its exported entry
 * point, whose result becomes the exit code. A module that does not load, or lacks the export,
 * gives a message and 1.
 */
#include "host/app_module.hpp"

#include "app/platform/data_module.hpp"

#include <windows.h>

#include <cstdio>
#include <string>

namespace tessaran::host {

int runAppModule(const std::vector<std::string>& arguments,
                 std::chrono::steady_clock::time_point agentHeadStartEnd) {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    // C:\App\host.exe becomes C:\App\data\app.dll, whatever the working directory is.
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\data\\app.dll";
    HMODULE library = ::LoadLibraryW(path.c_str());
    if (library == nullptr) {
        std::fprintf(stderr, "Could not load the application module (error %lu).\n",
                     ::GetLastError());
        return 1;
    }
    auto entry = reinterpret_cast<platform::ModuleEntry>(
        reinterpret_cast<void*>(::GetProcAddress(library, "tessaran_app_main")));
    if (entry == nullptr) {
        std::fprintf(stderr, "The application module has no entry point.\n");
        return 1;
    }
    // Borrowed pointers, valid while arguments lives; the list has no null at its end.
    std::vector<const char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    return entry(static_cast<int>(argv.size()), argv.data(),
                 platform::steadyNanoseconds(agentHeadStartEnd));
}

}  // namespace tessaran::host
