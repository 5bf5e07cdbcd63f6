#pragma once

#include "app/account/service_json.hpp"
#include "app/core/json.hpp"

#include <string>

namespace tessaran::account {

// A phone the account service knows, one element of its "clients" list.
struct RemoteClient {
    std::string id;
    std::string name = "Phone";
    std::string platform;
    std::string model;
    std::string osVersion;
    std::string appVersion;
    ServiceTime firstSeen{};
    ServiceTime lastSeen{};
    std::string lastIp;
    bool removed = false;
    bool online = false;

    // Missing or null members keep their defaults; a missing id or a member of the wrong type
    // throws StoredTypeError.
    static RemoteClient fromJson(const Json& json);
    bool operator==(const RemoteClient&) const = default;
};

// A PC linked to the account, one element of the "devices" list.
struct LinkedPc {
    std::string id;
    std::string name = "PC";
    ServiceTime linkedAt{};
    bool online = false;

    static LinkedPc fromJson(const Json& json);
    bool operator==(const LinkedPc&) const = default;
};

// Two-step verification: set up for the account, and already passed by the current sign-in.
struct MfaStatus {
    bool enabled = false;
    bool verified = false;

    static MfaStatus fromJson(const Json& json);
    bool operator==(const MfaStatus&) const = default;
};

// Proof that the caller runs on a PC of the account: its pairing secret, name and admin key.
struct PcAdminContext {
    std::string secret;
    std::string name;
    std::string adminKey;

    bool operator==(const PcAdminContext&) const = default;
};

}  // namespace tessaran::account
