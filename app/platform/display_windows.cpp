/*
 * Reports nothing on Windows, without looking at the system at all.
 */
#include "app/platform/display.hpp"

namespace tessaran::platform {

std::optional<std::string> missingDisplay() {
    return std::nullopt;
}

}  // namespace tessaran::platform
