/*
 * Writes a device as a JSON object keyed by member name. The secret goes in unchanged, so the
 * result is confidential.
 */
#include "app/relay/device.hpp"

namespace tessaran::relay {

Json Device::toJson() const {
    Json out = Json::object();
    out["name"] = name;
    out["agentIp"] = agentIp;
    out["broadcast"] = broadcast;
    out["mac"] = mac;
    out["secret"] = secret;
    out["remoteRelayUrl"] = remoteRelayUrl;
    out["shutdownDelaySeconds"] = shutdownDelaySeconds;
    return out;
}

}  // namespace tessaran::relay
