/*
 * Turns a failed answer of the authentication service into a FirebaseAuthError whose code the rest
 * of the client can act on. firebaseErrorFromAnswer digs the service's message out of the JSON
 * body and passes it to firebaseErrorCode, which tries a fixed table first and a mechanical
 * rewrite second. A body without a usable message still yields an error, built from the HTTP
 * status alone.
 */
#include "app/account/firebase_auth_error.hpp"

#include "app/core/json.hpp"

#include <array>
#include <utility>

namespace tessaran::account {

namespace {

// Error names of Identity Toolkit and the Secure Token service, and the client's code for each.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kCodes{{
    {"EMAIL_EXISTS", "email-already-in-use"},
    {"INVALID_EMAIL", "invalid-email"},
    {"MISSING_EMAIL", "missing-email"},
    {"WEAK_PASSWORD", "weak-password"},
    {"MISSING_PASSWORD", "missing-password"},
    {"EMAIL_NOT_FOUND", "user-not-found"},
    {"INVALID_PASSWORD", "wrong-password"},
    {"INVALID_LOGIN_CREDENTIALS", "invalid-credential"},
    {"TOO_MANY_ATTEMPTS_TRY_LATER", "too-many-requests"},
    {"OPERATION_NOT_ALLOWED", "operation-not-allowed"},
    {"PASSWORD_LOGIN_DISABLED", "operation-not-allowed"},
    {"USER_DISABLED", "user-disabled"},
    {"TOKEN_EXPIRED", "user-token-expired"},
    {"USER_NOT_FOUND", "user-token-expired"},
    {"INVALID_REFRESH_TOKEN", "invalid-user-token"},
    {"INVALID_ID_TOKEN", "invalid-user-token"},
    {"MISSING_REFRESH_TOKEN", "internal-error"},
    {"INVALID_GRANT_TYPE", "internal-error"},
    {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", "requires-recent-login"},
    {"INVALID_OOB_CODE", "invalid-action-code"},
    {"EXPIRED_OOB_CODE", "expired-action-code"},
    {"RESET_PASSWORD_EXCEED_LIMIT", "too-many-requests"},
    {"INVALID_API_KEY", "invalid-api-key"},
}};

// Tells an error name from prose: a single space or lower-case letter is enough to fail, and so is
// an empty text.
bool isRestName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string firebaseErrorCode(std::string_view restMessage) {
    std::string_view name = restMessage;
    // The separator needs its spaces, so "WEAK_PASSWORD : too short" is cut to "WEAK_PASSWORD",
    // while a colon without them stays part of the name.
    if (const auto detail = name.find(" : "); detail != std::string_view::npos) {
        name = name.substr(0, detail);
    }
    // The table goes first because its codes often differ from the rewritten name: EMAIL_EXISTS
    // would otherwise become "email-exists" rather than "email-already-in-use".
    for (const auto& [restName, code] : kCodes) {
        if (name == restName) {
            return std::string(code);
        }
    }
    if (!isRestName(name)) {
        return kInternalError;
    }
    std::string code;
    for (const char c : name) {
        if (c == '_') {
            code += '-';
        } else {
            code += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return code;
}

FirebaseAuthError firebaseErrorFromAnswer(int status, std::string_view body) {
    // With exceptions turned off, a body that is not JSON, such as a proxy's HTML page, parses to
    // a discarded value. That is not an object, so it ends in the status message below.
    const auto answer = Json::parse(body, nullptr, false);
    if (answer.is_object() && answer.contains("error") && answer["error"].is_object()) {
        const auto& error = answer["error"];
        if (error.contains("message") && error["message"].is_string()) {
            // The search below is case-sensitive and expects a space, so the name INVALID_API_KEY
            // does not match it; that name reaches the same code through the table.
            const auto message = error["message"].get<std::string>();
            // The service explains a refused key in prose rather than with a name.
            const auto code = message.find("API key") != std::string::npos
                                  ? std::string(kInvalidApiKey)
                                  : firebaseErrorCode(message);
            return FirebaseAuthError(
                code, "Firebase Authentication refused the request (" + message + ").");
        }
    }
    return FirebaseAuthError(kInternalError, "Firebase Authentication answered with status " +
                                                 std::to_string(status) + ".");
}

}  // namespace tessaran::account
