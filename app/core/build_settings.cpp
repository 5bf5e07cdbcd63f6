#include "app/core/build_settings.hpp"

#include <cstdlib>

// Defined for this file only, so changing the value rebuilds nothing else.
#ifndef TESSARAN_SERVICE_BASE_URL
#define TESSARAN_SERVICE_BASE_URL ""
#endif

namespace tessaran::build {

std::string serviceBaseUrl() {
#ifdef TESSARAN_DEV_OVERRIDES
    if (const char* value = std::getenv(kDevServiceBaseUrlVariable); value != nullptr) {
        return value;
    }
#endif
    return TESSARAN_SERVICE_BASE_URL;
}

}  // namespace tessaran::build
