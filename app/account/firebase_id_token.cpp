/*
 * Reads the claims out of an ID token so the client can tell when it expires and when the user
 * signed in. The token is cut at its dots, the middle part is decoded and parsed, and the times
 * are picked from the resulting object. Only the expiry is required; the other claims may be
 * absent or of the wrong type without failing the call.
 */
#include "app/account/firebase_id_token.hpp"

#include "app/account/firebase_auth_error.hpp"
#include "app/core/base64.hpp"

#include <cmath>

namespace tessaran::account {

namespace {

FirebaseAuthError malformed() {
    return FirebaseAuthError(kInternalError,
                             "Firebase Authentication sent an unreadable ID token.");
}

// Whole seconds from a numeric claim; fractions are dropped, as the service never sends them.
std::optional<std::int64_t> seconds(const Json& claims, const char* name) {
    const auto found = claims.find(name);
    if (found == claims.end() || !found->is_number()) {
        return std::nullopt;
    }
    if (found->is_number_integer()) {
        return found->get<std::int64_t>();
    }
    // Casting a double that does not fit the integer type is undefined behaviour, so infinities,
    // NaN and huge values are turned away first. A value of 1700000000.9 becomes 1700000000.
    const double value = found->get<double>();
    if (!std::isfinite(value) || std::abs(value) > 1e15) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace

IdTokenResult decodeIdToken(std::string token) {
    const auto firstDot = token.find('.');
    const auto secondDot =
        firstDot == std::string::npos ? std::string::npos : token.find('.', firstDot + 1);
    // Exactly two dots are accepted. In "a.b.c" they sit at 1 and 3, so the payload is the one
    // character from position 2; "a.b" and "a.b.c.d" both throw.
    if (secondDot == std::string::npos || token.find('.', secondDot + 1) != std::string::npos) {
        throw malformed();
    }
    const auto payload = base64::decodeUrlPadded(
        std::string_view(token).substr(firstDot + 1, secondDot - firstDot - 1));
    if (!payload) {
        throw malformed();
    }
    auto claims = Json::parse(*payload, nullptr, false);
    if (!claims.is_object()) {
        throw malformed();
    }
    const auto expiration = seconds(claims, "exp");
    if (!expiration) {
        throw malformed();
    }
    IdTokenResult result;
    result.expirationTime = *expiration;
    result.issuedAtTime = seconds(claims, "iat");
    result.authTime = seconds(claims, "auth_time");
    if (const auto firebase = claims.find("firebase");
        firebase != claims.end() && firebase->is_object()) {
        if (const auto provider = firebase->find("sign_in_provider");
            provider != firebase->end() && provider->is_string()) {
            result.signInProvider = provider->get<std::string>();
        }
    }
    // The claims are moved out last, because the lookups above still read from them.
    result.claims = std::move(claims);
    result.token = std::move(token);
    return result;
}

}  // namespace tessaran::account
