#pragma once

#include "app/core/json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessaran::account {

// One sign-in method linked to a user ("password" for e-mail and password, "google.com", ...).
struct FirebaseUserInfo {
    std::string providerId;
    std::string uid;
    std::string email;
    std::string displayName;

    bool operator==(const FirebaseUserInfo&) const = default;
};

struct FirebaseUser {
    std::string uid;
    std::string email;
    std::string displayName;
    bool emailVerified = false;
    std::vector<FirebaseUserInfo> providerData;

    bool operator==(const FirebaseUser&) const = default;
};

// The signed-in user with the tokens that keep the sign-in alive. Kept in the secure store so
// the next start restores it without a network call.
struct FirebaseSession {
    FirebaseUser user;
    std::string refreshToken;
    std::string idToken;
};

// The user from one entry of the "users" list of an accounts:lookup answer. Throws
// FirebaseAuthError "internal-error" when the entry has no "localId" text; other members that
// are missing or of another type are left empty.
FirebaseUser userFromLookup(const Json& entry);

Json sessionToJson(const FirebaseSession& session);
// Nothing unless the value has the uid, refresh token and ID token as non-empty texts; the
// profile members are read as leniently as from the service.
std::optional<FirebaseSession> sessionFromJson(const Json& value);

}  // namespace tessaran::account
