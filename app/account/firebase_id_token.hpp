#pragma once

#include "app/core/json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaran::account {

// An ID token and what its claims say, times in whole seconds since the Unix epoch.
struct IdTokenResult {
    std::string token;
    std::int64_t expirationTime = 0;
    std::optional<std::int64_t> issuedAtTime;
    // When the user signed in: the same for every token of one sign-in.
    std::optional<std::int64_t> authTime;
    // "password" for e-mail sign-in; empty when the token names none.
    std::string signInProvider;
    Json claims = Json::object();
};

// Reads the claims of a JWT without checking its signature: the services that receive the token
// check it, the client only needs to know when to refresh it. Throws FirebaseAuthError
// "internal-error" for a token that is not three dot-separated parts with a JSON object payload,
// or that has no numeric "exp" claim.
IdTokenResult decodeIdToken(std::string token);

}  // namespace tessaran::account
