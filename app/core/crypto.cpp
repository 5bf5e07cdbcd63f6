#include "app/core/crypto.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace tessaran::crypto {
namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

CipherContext newCipherContext() {
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        throw std::runtime_error("Could not create a cipher context.");
    }
    return ctx;
}

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

Bytes randomBytes(std::size_t count) {
    Bytes bytes(count);
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("The secure random generator failed.");
    }
    return bytes;
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0f]);
    }
    return out;
}

Digest sha256(std::string_view data) {
    Digest digest{};
    SHA256(bytesOf(data), data.size(), digest.data());
    return digest;
}

Digest hmacSha256(std::string_view key, std::string_view message) {
    Digest digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytesOf(message),
             message.size(), digest.data(), &length) == nullptr ||
        length != digest.size()) {
        throw std::runtime_error("HMAC-SHA-256 failed.");
    }
    return digest;
}

std::string hmacSha256Hex(std::string_view key, std::string_view message) {
    return toHex(hmacSha256(key, message));
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

Bytes aesGcmSeal(const Digest& key, const Bytes& nonce, std::string_view plaintext,
                 std::string_view associatedData) {
    if (nonce.size() != kGcmNonceSize) {
        throw std::invalid_argument("AES-GCM needs a 12-byte nonce.");
    }
    auto ctx = newCipherContext();
    Bytes out(plaintext.size() + kGcmTagSize);
    int length = 0;
    int total = 0;
    bool ok =
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1;
    ok = ok && (associatedData.empty() ||
                EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytesOf(associatedData),
                                  static_cast<int>(associatedData.size())) == 1);
    ok = ok && EVP_EncryptUpdate(ctx.get(), out.data(), &length, bytesOf(plaintext),
                                 static_cast<int>(plaintext.size())) == 1;
    total = length;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &length) == 1;
    total += length;
    ok = ok &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, out.data() + total) == 1;
    if (!ok) {
        throw std::runtime_error("AES-256-GCM encryption failed.");
    }
    out.resize(static_cast<std::size_t>(total) + kGcmTagSize);
    return out;
}

std::optional<std::string> aesGcmOpen(const Digest& key, const Bytes& nonce, const Bytes& sealed,
                                      std::string_view associatedData) {
    if (nonce.size() != kGcmNonceSize || sealed.size() < kGcmTagSize) {
        return std::nullopt;
    }
    const std::size_t cipherSize = sealed.size() - kGcmTagSize;
    auto ctx = newCipherContext();
    std::string out(cipherSize, '\0');
    int length = 0;
    int total = 0;
    Bytes tag(sealed.end() - kGcmTagSize, sealed.end());
    bool ok =
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1;
    ok = ok && (associatedData.empty() ||
                EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytesOf(associatedData),
                                  static_cast<int>(associatedData.size())) == 1);
    ok = ok && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                                 sealed.data(), static_cast<int>(cipherSize)) == 1;
    total = length;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, tag.data()) == 1;
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total,
                                   &length) == 1;
    if (!ok) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(total + length));
    return out;
}

}  // namespace tessaran::crypto
