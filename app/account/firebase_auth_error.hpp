#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaran::account {

// A failure of the Firebase Authentication client. code() is the client's code text (for
// example "wrong-password"); the sign-in pages turn it into the sentence they show.
class FirebaseAuthError : public std::runtime_error {
public:
    FirebaseAuthError(std::string code, const std::string& message)
        : std::runtime_error(message), code_(std::move(code)) {}

    const std::string& code() const { return code_; }

private:
    std::string code_;
};

// Codes the client raises itself, before or instead of a service answer.
inline constexpr const char* kNetworkRequestFailed = "network-request-failed";
inline constexpr const char* kInternalError = "internal-error";
inline constexpr const char* kNoCurrentUser = "no-current-user";
inline constexpr const char* kInvalidApiKey = "invalid-api-key";

// The code for an error name of the REST interface. The name may carry a " : detail" suffix
// ("WEAK_PASSWORD : Password should be at least 6 characters"), which is ignored. Names that the
// table does not know become their lower-case dashed form ("QUOTA_EXCEEDED" gives
// "quota-exceeded"); anything that is not an upper-case name at all gives "internal-error".
std::string firebaseErrorCode(std::string_view restMessage);

// The error for a failed answer of the service: its status and body.
FirebaseAuthError firebaseErrorFromAnswer(int status, std::string_view body);

}  // namespace tessaran::account
