/*
 * Asks gethostname and copies the name out of a fixed buffer.
 */
#include "app/platform/host_name.hpp"

#include <unistd.h>

namespace tessaran::platform {

std::string hostName() {
    char buffer[256] = {};
    // One byte is held back, so the zeroed last byte ends even a name that fills the rest.
    return ::gethostname(buffer, sizeof buffer - 1) == 0 ? std::string(buffer) : std::string();
}

}  // namespace tessaran::platform
