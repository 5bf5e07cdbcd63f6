/*
 * Carries a failure's status, code and user-facing sentence, and builds the refusals the client
 * makes without asking the service.
 */
#include "app/account/security_api_exception.hpp"

#include <utility>

namespace tessaran::account {

// The base class is initialised first and copies the message, so moving it into message_
// afterwards leaves what() and message() with the same text.
SecurityApiException::SecurityApiException(int status, std::string code, std::string message)
    : std::runtime_error(message),
      status_(status),
      code_(std::move(code)),
      message_(std::move(message)) {}

SecurityApiException untrustedServiceError() {
    return {0, kUntrustedServiceCode, "The quillarno service address is not trusted."};
}

SecurityApiException signInError() {
    return {401, kSignInCode, "Sign in to continue."};
}

SecurityApiException pcOnlyError() {
    return {403, kPcOnlyCode,
            "Devices can be viewed and removed only from the quillarno app on the PC they "
            "control."};
}

}  // namespace tessaran::account
