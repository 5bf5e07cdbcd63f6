/*
 * Finds data/libapp.so beside the running executable, loads it and calls its exported entry point
 * with C-style arguments. Loading and lookup must both succeed before the call; otherwise a
 * message goes to standard error and the result is 1.
 */
#include "host/app_module.hpp"

#include "app/platform/data_module.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tessaran::host {
namespace {

// readlink adds no terminating zero, so the string is built from the returned length.
// /opt/app/host gives /opt/app; an unreadable link gives the working directory.
std::string executableFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return ".";
    }
    std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(0, path.find_last_of('/'));
}

}  // namespace

int runAppModule(const std::vector<std::string>& arguments,
                 std::chrono::steady_clock::time_point agentHeadStartEnd) {
    const std::string module = executableFolder() + "/data/libapp.so";
    void* library = ::dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "Could not load the application module: %s\n", ::dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<platform::ModuleEntry>(::dlsym(library, "tessaran_app_main"));
    if (entry == nullptr) {
        std::fprintf(stderr, "The application module has no entry point.\n");
        return 1;
    }
    // These pointers borrow from arguments, which outlives the call. No null pointer ends the
    // list, so the entry point gets the count.
    std::vector<const char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    // The module stays loaded until the process ends.
    return entry(static_cast<int>(argv.size()), argv.data(),
                 platform::steadyNanoseconds(agentHeadStartEnd));
}

}  // namespace tessaran::host
