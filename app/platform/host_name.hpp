#pragma once

#include <string>

namespace tessaran::platform {

// This computer's name as the system reports it (the DNS host name on Windows), or the empty
// text when it cannot be read.
std::string hostName();

}  // namespace tessaran::platform
