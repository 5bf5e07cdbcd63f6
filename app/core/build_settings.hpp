#pragma once

#include <string_view>

namespace tessaran::build {

// The https address of the product service (scheme and host, no path), fixed when the module is
// built. Empty when the build configures none: remote control and browser pairing stay off.
std::string_view serviceBaseUrl();

}  // namespace tessaran::build
