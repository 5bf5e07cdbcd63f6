#pragma once

#include <string>

namespace tessaran::build {

// The https address of the product service (scheme and host, no path), fixed when the module is
// built. Empty when the build configures none: remote control and browser pairing stay off.
// Development builds (TESSARAN_DEV_OVERRIDES) take TESSARAN_DEV_SERVICE_BASE_URL instead when it
// is set, so tests can run against a service on this machine.
std::string serviceBaseUrl();

inline constexpr const char* kDevServiceBaseUrlVariable = "TESSARAN_DEV_SERVICE_BASE_URL";

}  // namespace tessaran::build
