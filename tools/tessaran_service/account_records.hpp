#pragma once

#include "app/core/json.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaran::service {

// A PC linked to an account, known by its relay id.
struct DeviceRecord {
    std::string relayId;
    std::string ownerUid;
    std::string name;
    std::string adminKeyHash;  // SHA-256 hex; the key itself is never kept
    std::int64_t linkedAtMs = 0;

    bool operator==(const DeviceRecord&) const = default;
};

// What a phone tells about itself when it asks for a relay connection.
struct ClientInfo {
    std::string id;
    std::string name;
    std::string platform;
    std::string model;
    std::string osVersion;
    std::string appVersion;

    bool operator==(const ClientInfo&) const = default;
};

struct ClientRecord {
    ClientInfo info;
    std::int64_t firstSeenMs = 0;
    std::int64_t lastSeenMs = 0;
    std::string lastIp;
    bool removed = false;

    bool operator==(const ClientRecord&) const = default;
};

// An account's two-step verification.
struct MfaRecord {
    bool enabled = false;
    std::string secret;         // base32, once enabled
    std::string pendingSecret;  // the setup not yet confirmed
    std::set<std::string> recoveryCodeHashes;
    std::int64_t lastUsedStep = std::numeric_limits<std::int64_t>::min();
    std::set<std::int64_t> verifiedSignIns;  // auth_time values
    int failures = 0;
    std::int64_t lockedUntil = 0;

    bool operator==(const MfaRecord&) const = default;
};

// Where the account store keeps its state: the one place that knows the storage, so a server
// database can take the place of the SQLite file. Reads see every change made before them.
class AccountRecords {
public:
    virtual ~AccountRecords() = default;

    // Runs work as one transaction: its changes land together or, when it throws, not at all.
    virtual void transaction(const std::function<void()>& work) = 0;

    // A record with nothing enabled when the account has none.
    virtual MfaRecord mfa(const std::string& uid) = 0;
    virtual void putMfa(const std::string& uid, const MfaRecord& mfa) = 0;

    virtual std::optional<DeviceRecord> device(const std::string& relayId) = 0;
    // The account's PCs in the order they were linked.
    virtual std::vector<DeviceRecord> devices(const std::string& uid) = 0;
    // Adds the PC, or changes the name and admin key of one already there.
    virtual void putDevice(const DeviceRecord& device) = 0;
    virtual void removeDevice(const std::string& relayId) = 0;

    // The account's phones in the order they were first seen.
    virtual std::vector<ClientRecord> clients(const std::string& uid) = 0;
    // Adds the phone, or changes the one with the same id.
    virtual void putClient(const std::string& uid, const ClientRecord& client) = 0;

    // An empty object until one is saved.
    virtual Json profile(const std::string& uid) = 0;
    virtual void putProfile(const std::string& uid, const Json& profile) = 0;

    // The sign-in service's record of each account (Firebase Authentication's export form), kept
    // beside the rest so an account and its state are written in the same place.
    virtual std::vector<Json> signInAccounts() = 0;
    virtual std::optional<Json> signInAccount(const std::string& localId) = 0;
    virtual void putSignInAccount(const std::string& localId, const Json& account) = 0;
    virtual void removeSignInAccount(const std::string& localId) = 0;

    // Values of the service itself; empty when unset.
    virtual std::string setting(const std::string& name) = 0;
    virtual void putSetting(const std::string& name, const std::string& value) = 0;
};

}  // namespace tessaran::service
