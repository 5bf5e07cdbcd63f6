#pragma once

#include "app/core/json.hpp"
#include "tools/tessaran_service/id_token_verifier.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaran::service {

struct MfaSetup {
    std::string secret;  // base32
    std::string uri;     // otpauth://
};

struct MfaStatus {
    bool enabled = false;
    bool verified = false;
};

// A PC linked to an account, known by its relay id.
struct DeviceRecord {
    std::string relayId;
    std::string ownerUid;
    std::string name;
    std::string adminKeyHash;  // SHA-256 hex; the key itself is never kept
    std::int64_t linkedAtMs = 0;
};

// What a phone tells about itself when it asks for a relay connection.
struct ClientInfo {
    std::string id;
    std::string name;
    std::string platform;
    std::string model;
    std::string osVersion;
    std::string appVersion;
};

struct ClientRecord {
    ClientInfo info;
    std::int64_t firstSeenMs = 0;
    std::int64_t lastSeenMs = 0;
    std::string lastIp;
    bool removed = false;
};

// Every account's state, in memory only. Refusals throw ApiError with the code the caller sees.
// Times are Unix seconds unless named ...Ms.
class AccountStore {
public:
    // Two-step verification. Authenticator codes pass within one 30-second step either side and
    // never twice; recovery codes pass once each. Repeated wrong codes lock the account's code
    // checks for a while.
    MfaStatus status(const SignIn& signIn) const;
    MfaSetup beginSetup(const SignIn& signIn);
    std::vector<std::string> enable(const SignIn& signIn, const std::string& code,
                                    std::int64_t now);
    void verify(const SignIn& signIn, const std::string& code, std::int64_t now);
    void disable(const SignIn& signIn, const std::string& code, std::int64_t now);
    // Throws 403 "mfa_required" unless this sign-in passed two-step verification.
    void requireVerified(const SignIn& signIn) const;

    // Links the relay id to the account, or refreshes the name and admin key of an existing link
    // of the same account; another account's link throws 409 "owned_by_other".
    void link(const std::string& uid, const std::string& relayId, const std::string& name,
              const std::string& adminKey, std::int64_t nowMs);
    void unlink(const std::string& uid, const std::string& relayId);
    std::vector<DeviceRecord> devices(const std::string& uid) const;
    const DeviceRecord* device(const std::string& relayId) const;
    // True when the relay id is linked and the admin key is the one it was linked with.
    bool adminKeyMatches(const std::string& relayId, const std::string& adminKey) const;
    // Throws unless the relay id is linked to this account with this admin key.
    void requireAdmin(const std::string& uid, const std::string& relayId,
                      const std::string& adminKey) const;

    // Adds or refreshes a phone of the account; throws 403 "client_removed" for a removed one.
    void touchClient(const std::string& uid, const ClientInfo& info, const std::string& ip,
                     std::int64_t nowMs);
    std::vector<ClientRecord> clients(const std::string& uid) const;
    void setClientRemoved(const std::string& uid, const std::string& clientId, bool removed);
    bool clientAllowed(const std::string& uid, const std::string& clientId) const;

    Json profile(const std::string& uid) const;
    Json saveProfile(const std::string& uid, Json profile);

private:
    struct Mfa {
        bool enabled = false;
        std::string secret;
        std::string pendingSecret;
        std::set<std::string> recoveryCodeHashes;
        std::int64_t lastUsedStep = std::numeric_limits<std::int64_t>::min();
        std::set<std::int64_t> verifiedSignIns;  // auth_time values
        int failures = 0;
        std::int64_t lockedUntil = 0;
    };
    struct User {
        Mfa mfa;
        std::vector<ClientRecord> clients;
        std::vector<std::string> deviceOrder;
        Json profile = Json::object();
    };

    User& user(const std::string& uid);
    const User* findUser(const std::string& uid) const;
    // Checks a code against the authenticator and, when allowed, the recovery codes.
    void checkCode(Mfa& mfa, const std::string& secret, const std::string& code, std::int64_t now,
                   bool recoveryAllowed);

    std::map<std::string, User> users_;
    std::map<std::string, DeviceRecord> devices_;
};

}  // namespace tessaran::service
