#include "app/core/build_settings.hpp"

// Defined for this file only, so changing the value rebuilds nothing else.
#ifndef TESSARAN_SERVICE_BASE_URL
#define TESSARAN_SERVICE_BASE_URL ""
#endif

namespace tessaran::build {

std::string_view serviceBaseUrl() {
    return TESSARAN_SERVICE_BASE_URL;
}

}  // namespace tessaran::build
