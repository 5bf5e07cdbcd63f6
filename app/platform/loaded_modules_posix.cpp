/*
 * In an address sanitizer build, copies the names of the loaded modules and then reopens each with
 * RTLD_NODELETE, which pins it in memory; in other builds the function is empty.
 */
#include "app/platform/loaded_modules.hpp"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace tessaran::platform {

#ifdef __SANITIZE_ADDRESS__
void keepLoadedModulesUntilExit() {
    std::vector<std::string> files;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            if (info->dlpi_name != nullptr && *info->dlpi_name != '\0') {
                static_cast<std::vector<std::string>*>(found)->emplace_back(info->dlpi_name);
            }
            // Zero lets the walk go on; any other value would end it.
            return 0;
        },
        &files);
    // Outside the walk, which holds the loader's list.
    for (const auto& file : files) {
        ::dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
}
#else
void keepLoadedModulesUntilExit() {}
#endif

}  // namespace tessaran::platform
