#pragma once

#include "app/core/version.hpp"

#include <string_view>

namespace tessaran::updates {

// The order of the running version against the given one: negative when the running version is
// older, positive when newer, 0 when equal. Both are split at ".", "+" and "-"; each part counts
// as its number (0 when it is not all digits) and missing parts count as 0, so 2.7.26 equals
// 2.7.26.0 and 2.7.26-beta.
int compareVersions(std::string_view given, std::string_view running = kAgentVersion);

}  // namespace tessaran::updates
