/*
 * Looks the variable up with getenv and returns a copy of its value.
 */
#include "app/platform/environment.hpp"

#include <cstdlib>

namespace tessaran::platform {

std::string environmentVariable(std::string_view name) {
    // getenv needs a terminated name, which a string_view does not promise.
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::string(value) : std::string();
}

}  // namespace tessaran::platform
