#pragma once

#include <stdexcept>
#include <string>

namespace tessaran::account {

// The account client's error: a failed call of the service, or a local refusal made before any
// request. The message is shown to the user unchanged.
class SecurityApiException : public std::runtime_error {
public:
    SecurityApiException(int status, std::string code, std::string message);

    // HTTP status of the failed call; 0 for an address problem, 401 and 403 for local refusals.
    int status() const { return status_; }
    const std::string& code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    int status_;
    std::string code_;
    std::string message_;
};

inline constexpr const char* kUntrustedServiceCode = "untrusted_service";
inline constexpr const char* kSignInCode = "sign_in";
inline constexpr const char* kPcOnlyCode = "pc_only";

// The service base URL or a relay address given for vetting was refused.
SecurityApiException untrustedServiceError();
// A user call was made while nobody is signed in.
SecurityApiException signInError();
// An admin call was made without a context of this PC.
SecurityApiException pcOnlyError();

}  // namespace tessaran::account
