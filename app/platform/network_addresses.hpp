#pragma once

#include <string>
#include <vector>

namespace tessaran::platform {

// IPv4 addresses of all interfaces, loopback and link-local left out, in the order the system
// reports them.
std::vector<std::string> localIpv4s();

}  // namespace tessaran::platform
