/*
 * Loads <name>.dll from the data folder beside the executable and hands control to its entry
 * point, whose result becomes the return value. The library is never freed, so pointers into it
 * stay valid until the process ends.
 */
#include "app/platform/data_module.hpp"

#include "app/platform/paths.hpp"

#include <windows.h>

#include <cstdio>

namespace tessaran::platform {

int runDataModule(const std::string& name, const char* entryPoint, int argc,
                  const char* const* argv, std::int64_t agentHeadStartEnd) {
    const auto file = currentExecutable().parent_path() / "data" / (name + ".dll");
    // The module's own dependencies (Qt beside it) are found next to it.
    HMODULE library = ::LoadLibraryExW(
        file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (library == nullptr) {
        std::fprintf(stderr, "Could not load the %s module (error %lu).\n", name.c_str(),
                     ::GetLastError());
        return 1;
    }
    auto entry = reinterpret_cast<ModuleEntry>(
        reinterpret_cast<void*>(::GetProcAddress(library, entryPoint)));
    if (entry == nullptr) {
        std::fprintf(stderr, "The %s module has no entry point.\n", name.c_str());
        return 1;
    }
    return entry(argc, argv, agentHeadStartEnd);
}

}  // namespace tessaran::platform
