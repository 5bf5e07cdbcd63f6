/*
 * Turns a Firebase ID token into a SignIn or refuses it with an ApiError 401. verifyBearer strips
 * the header scheme and hands the rest to verify, which cuts the token at its dots, decodes header
 * and claims, settles the signature by the header's algorithm and only then judges the claims. The
 * RSA keys are read once, in the constructor, and verify takes the current time from its caller.
 * Failed checks share one code and text through refuse(), except for an expired token and a
 * missing bearer header.
 */
#include "tools/tessaran_service/id_token_verifier.hpp"

#include "app/core/base64.hpp"
#include "app/core/json.hpp"
#include "tools/tessaran_service/api_error.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace tessaran::service {

// Owns one reference to an OpenSSL key. Copying is deleted because two owners would free the same
// key twice.
struct IdTokenVerifier::PublicKey {
    explicit PublicKey(EVP_PKEY* k) : key(k) {}
    ~PublicKey() { EVP_PKEY_free(key); }
    PublicKey(const PublicKey&) = delete;
    PublicKey& operator=(const PublicKey&) = delete;
    EVP_PKEY* key;
};

namespace {

constexpr std::size_t kTokenLimit = 8192;
constexpr std::size_t kUidLimit = 128;
// Clock difference tolerated between Firebase and this host.
constexpr std::int64_t kSkewSeconds = 300;

[[noreturn]] void refuse() {
    throw ApiError(401, "invalid_token", "Your sign-in could not be verified. Sign in again.");
}

// The parse runs with exceptions off: broken JSON comes back as a discarded value, which is not an
// object and so is refused like an array or a number.
Json decodePart(std::string_view part) {
    const auto bytes = base64::decodeUrlPadded(part);
    if (!bytes) {
        refuse();
    }
    Json value = Json::parse(*bytes, nullptr, false);
    if (!value.is_object()) {
        refuse();
    }
    return value;
}

std::int64_t integerClaim(const Json& claims, const char* name) {
    const auto it = claims.find(name);
    if (it == claims.end() || !it->is_number_integer()) {
        refuse();
    }
    return it->get<std::int64_t>();
}

// A missing claim and one that is not text both come back empty, so callers must handle empty:
// verify refuses an empty sub but passes an empty email on.
std::string textClaim(const Json& claims, const char* name) {
    const auto it = claims.find(name);
    if (it == claims.end() || !it->is_string()) {
        return {};
    }
    return it->get<std::string>();
}

// The caller must free the returned key; null means no readable certificate or a key that is not
// RSA. X509_get_pubkey hands out a reference of its own, so the key outlives the certificate
// released here.
EVP_PKEY* publicKeyOfPem(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    if (!bio) {
        return nullptr;
    }
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), &X509_free);
    if (!cert) {
        return nullptr;
    }
    EVP_PKEY* key = X509_get_pubkey(cert.get());
    if (key != nullptr && EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

bool verifyRs256(EVP_PKEY* key, std::string_view signedPart, const std::string& signature) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // OpenSSL reports success as exactly 1; a mismatch gives 0 and errors may be negative, so a
    // plain truth test would let errors through.
    return context &&
           EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(signedPart.data()),
                            signedPart.size()) == 1;
}

}  // namespace

IdTokenVerifier::IdTokenVerifier(std::string projectId, bool acceptEmulatorTokens,
                                 std::string_view certsJson)
    : projectId_(std::move(projectId)), acceptEmulatorTokens_(acceptEmulatorTokens) {
    if (projectId_.empty()) {
        throw std::runtime_error("A Firebase project id is needed to check sign-ins.");
    }
    // With no certificates keys_ stays empty, and the kid lookup in verify then refuses every
    // RS256 token.
    if (certsJson.empty()) {
        return;
    }
    const Json certs = Json::parse(certsJson, nullptr, false);
    if (!certs.is_object()) {
        throw std::runtime_error("The Firebase certificates are not a JSON object.");
    }
    for (const auto& [kid, pem] : certs.items()) {
        EVP_PKEY* key = pem.is_string() ? publicKeyOfPem(pem.get<std::string>()) : nullptr;
        if (key == nullptr) {
            throw std::runtime_error("The Firebase certificate " + kid +
                                     " is not a PEM certificate with an RSA key.");
        }
        keys_.emplace(kid, std::make_shared<PublicKey>(key));
    }
}

IdTokenVerifier::~IdTokenVerifier() = default;
IdTokenVerifier::IdTokenVerifier(IdTokenVerifier&&) noexcept = default;
IdTokenVerifier& IdTokenVerifier::operator=(IdTokenVerifier&&) noexcept = default;

SignIn IdTokenVerifier::verify(std::string_view token, std::int64_t now) const {
    // In "a.b.c" the dots are at 1 and 3, giving header "a", claims "b" and signature "c". An
    // unsigned token still needs its second dot, with nothing after it.
    const auto firstDot = token.find('.');
    const auto secondDot =
        firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
    if (token.size() > kTokenLimit || secondDot == std::string_view::npos ||
        token.find('.', secondDot + 1) != std::string_view::npos) {
        refuse();
    }
    const Json header = decodePart(token.substr(0, firstDot));
    const Json claims = decodePart(token.substr(firstDot + 1, secondDot - firstDot - 1));
    const std::string_view signaturePart = token.substr(secondDot + 1);
    const std::string alg = textClaim(header, "alg");

    if (alg == "RS256") {
        const auto key = keys_.find(textClaim(header, "kid"));
        const auto signature = base64::decodeUrlPadded(signaturePart);
        // The order of these tests matters: the iterator and the optional are dereferenced only
        // once the missing cases are ruled out. The signature covers the encoded text before the
        // second dot, not the decoded JSON.
        if (key == keys_.end() || !signature || signature->empty() ||
            !verifyRs256(key->second->key, token.substr(0, secondDot), *signature)) {
            refuse();
        }
    } else if (alg == "none") {
        if (!acceptEmulatorTokens_ || !signaturePart.empty()) {
            refuse();
        }
    } else {
        refuse();
    }

    const std::string uid = textClaim(claims, "sub");
    // Ties the token to this project: one correctly signed for another Firebase project is refused
    // here.
    if (textClaim(claims, "aud") != projectId_ ||
        textClaim(claims, "iss") != "https://securetoken.google.com/" + projectId_ || uid.empty() ||
        uid.size() > kUidLimit) {
        refuse();
    }
    const std::int64_t expires = integerClaim(claims, "exp");
    const std::int64_t issued = integerClaim(claims, "iat");
    const std::int64_t authTime = integerClaim(claims, "auth_time");
    // Only times in the future get the tolerance. With now = 1000, an iat of 1300 passes and 1301
    // is refused, while an exp of 1000 already counts as expired below.
    if (issued > now + kSkewSeconds || authTime > now + kSkewSeconds || expires <= issued) {
        refuse();
    }
    if (expires <= now) {
        throw ApiError(401, "token_expired", "Your sign-in has expired. Sign in again.");
    }
    return SignIn{uid, authTime, textClaim(claims, "email")};
}

SignIn IdTokenVerifier::verifyBearer(std::string_view authorization, std::int64_t now) const {
    constexpr std::string_view kScheme = "Bearer ";
    // The scheme must match exactly, capital and space included. "Bearer " with nothing after it
    // counts as not signed in, not as a bad token.
    if (authorization.substr(0, kScheme.size()) != kScheme ||
        authorization.size() == kScheme.size()) {
        throw ApiError(401, "sign_in", "Sign in to continue.");
    }
    return verify(authorization.substr(kScheme.size()), now);
}

}  // namespace tessaran::service
