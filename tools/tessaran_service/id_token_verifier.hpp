#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tessaran::service {

// One Firebase sign-in, as its ID token tells it.
struct SignIn {
    std::string uid;
    std::int64_t authTime = 0;  // Unix seconds; the same for every token of one sign-in
    std::string email;          // empty when the token carries none
};

// Checks Firebase Authentication ID tokens: RS256 signatures against Google's published
// certificates, or, only when allowed, the unsigned tokens of the Firebase Auth emulator; then
// audience, issuer, subject and times. Failures throw ApiError 401.
class IdTokenVerifier {
public:
    // certsJson: {"key id": "PEM certificate", ...}, or empty for none. Throws
    // std::runtime_error for a document or certificate that cannot be read.
    IdTokenVerifier(std::string projectId, bool acceptEmulatorTokens, std::string_view certsJson);
    ~IdTokenVerifier();
    IdTokenVerifier(IdTokenVerifier&&) noexcept;
    IdTokenVerifier& operator=(IdTokenVerifier&&) noexcept;

    SignIn verify(std::string_view token, std::int64_t now) const;

    // The token of an "authorization: Bearer ..." header; throws ApiError 401 "sign_in" for a
    // missing or other kind of header.
    SignIn verifyBearer(std::string_view authorization, std::int64_t now) const;

private:
    struct PublicKey;
    std::string projectId_;
    bool acceptEmulatorTokens_;
    std::map<std::string, std::shared_ptr<PublicKey>> keys_;
};

}  // namespace tessaran::service
