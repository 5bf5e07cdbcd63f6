#pragma once

#include <string>

namespace tessaran::remote {

// This computer's name as the system reports it, or a plain word when it cannot be read.
std::string hostName();

}  // namespace tessaran::remote
