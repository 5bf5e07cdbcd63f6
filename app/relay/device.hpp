#pragma once

#include "app/core/json.hpp"

#include <string>

namespace tessaran::relay {

// A controller's view of one paired PC.
struct Device {
    std::string name;
    std::string agentIp;
    std::string broadcast;
    std::string mac;
    std::string secret;
    std::string remoteRelayUrl;
    int shutdownDelaySeconds = 15;

    Json toJson() const;
};

}  // namespace tessaran::relay
