/*
 * Loads lib<name>.so from the data folder beside the executable and hands control to its entry
 * point, whose result becomes the return value. The library is never closed, since code or data
 * from it may be in use until the process ends.
 */
#include "app/platform/data_module.hpp"

#include "app/platform/paths.hpp"

#include <dlfcn.h>

#include <cstdio>

namespace tessaran::platform {

int runDataModule(const std::string& name, const char* entryPoint, int argc,
                  const char* const* argv, std::int64_t agentHeadStartEnd) {
    const auto file = currentExecutable().parent_path() / "data" / ("lib" + name + ".so");
    // RTLD_NOW resolves functions at load time, so a missing one is reported here instead of
    // ending the process later.
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "Could not load the %s module: %s\n", name.c_str(), ::dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<ModuleEntry>(::dlsym(library, entryPoint));
    if (entry == nullptr) {
        std::fprintf(stderr, "The %s module has no entry point.\n", name.c_str());
        return 1;
    }
    return entry(argc, argv, agentHeadStartEnd);
}

}  // namespace tessaran::platform
