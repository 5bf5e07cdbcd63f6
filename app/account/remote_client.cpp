/*
 * Turns the account service's JSON records into plain structs through the shared readers of
 * service_json. An id is mandatory, while other texts and times fall back to defaults, so one
 * mistyped text or time refuses the whole record.
 */
#include "app/account/remote_client.hpp"

#include <utility>

namespace tessaran::account {

namespace {

// The fallback stands in for a missing or null member, not for an empty text: a name of "" stays
// "".
std::string textOr(const Json& json, std::string_view key, std::string fallback) {
    auto value = optionalText(json, key);
    return value ? std::move(*value) : std::move(fallback);
}

}  // namespace

RemoteClient RemoteClient::fromJson(const Json& json) {
    RemoteClient client;
    client.id = requiredText(json, "id");
    client.name = textOr(json, "name", "Phone");
    client.platform = textOr(json, "platform", "");
    client.model = textOr(json, "model", "");
    client.osVersion = textOr(json, "osVersion", "");
    client.appVersion = textOr(json, "appVersion", "");
    client.firstSeen = timeOrEpoch(json, "firstSeen");
    client.lastSeen = timeOrEpoch(json, "lastSeen");
    client.lastIp = textOr(json, "lastIp", "");
    // Flags never refuse a record: "removed": "true", a text, reads as false.
    client.removed = isTrue(json, "removed");
    client.online = isTrue(json, "online");
    return client;
}

LinkedPc LinkedPc::fromJson(const Json& json) {
    LinkedPc pc;
    pc.id = requiredText(json, "id");
    pc.name = textOr(json, "name", "PC");
    pc.linkedAt = timeOrEpoch(json, "linkedAt");
    pc.online = isTrue(json, "online");
    return pc;
}

MfaStatus MfaStatus::fromJson(const Json& json) {
    return MfaStatus{isTrue(json, "enabled"), isTrue(json, "verified")};
}

}  // namespace tessaran::account
