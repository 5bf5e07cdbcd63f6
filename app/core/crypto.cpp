/*
 * Wraps OpenSSL for random bytes, SHA-256, HMAC-SHA-256 and AES-256-GCM. The one-shot sha256() and
 * hmacSha256() share one hasher per thread, which works because finish() leaves a hasher ready for
 * new input. aesGcmOpen() expects the ciphertext-then-tag layout that aesGcmSeal() writes. Failed
 * library calls become exceptions, apart from the decryption steps in aesGcmOpen(), which give an
 * empty optional.
 */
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
        // High half first: the byte 0xa7 becomes "a7", and 0x05 keeps its leading zero as "05".
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0f]);
    }
    return out;
}

namespace {

// Fetched once: OpenSSL 3's one-shot helpers look the algorithm up on every call, which costs
// more than the hashing of a short text.
const EVP_MD* sha256Algorithm() {
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(
        EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free);
    return md.get();
}

}  // namespace

struct Sha256::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    if (!context_->ctx ||
        EVP_DigestInit_ex2(context_->ctx.get(), sha256Algorithm(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available.");
    }
}

// Defaulted here and not in the header because destroying the unique_ptr needs the complete
// Context. A moved-from hasher has no context, so its update() and finish() throw.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view data) {
    update(data.data(), data.size());
}

void Sha256::update(const void* data, std::size_t size) {
    if (!context_ || EVP_DigestUpdate(context_->ctx.get(), data, size) != 1) {
        throw std::runtime_error("SHA-256 failed.");
    }
}

Digest Sha256::finish() {
    Digest digest{};
    unsigned int length = 0;
    // A finalised context must be initialised again before it takes more input. The last call does
    // that; without it the per-thread hasher would serve only one digest.
    if (!context_ || EVP_DigestFinal_ex(context_->ctx.get(), digest.data(), &length) != 1 ||
        length != digest.size() ||
        EVP_DigestInit_ex2(context_->ctx.get(), sha256Algorithm(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed.");
    }
    return digest;
}

namespace {

// One digest context per thread for the short texts of signatures.
Sha256& threadSha256() {
    thread_local Sha256 hasher;
    return hasher;
}

}  // namespace

Digest sha256(std::string_view data) {
    auto& hasher = threadSha256();
    hasher.update(data.data(), data.size());
    return hasher.finish();
}

// RFC 2104 over SHA-256 with a 64-byte block.
Digest hmacSha256(std::string_view key, std::string_view message) {
    constexpr std::size_t kBlock = 64;
    std::array<std::uint8_t, kBlock> block{};
    // A key of up to 64 bytes is used as it is and filled up with zeros; a longer one becomes its
    // 32-byte digest followed by 32 zeros. sha256() uses the same thread hasher as the code below,
    // so it has to finish before the first pad goes in.
    if (key.size() > kBlock) {
        const auto hashedKey = sha256(key);
        std::copy(hashedKey.begin(), hashedKey.end(), block.begin());
    } else {
        std::copy(key.begin(), key.end(), block.begin());
    }
    std::array<std::uint8_t, kBlock> pad{};
    auto& hasher = threadSha256();
    for (std::size_t i = 0; i < kBlock; ++i) {
        // With the key "Jefe", pad[0] is 0x4a ^ 0x36 = 0x7c, and from pad[4] on, where the block
        // is zero, each byte is 0x36.
        pad[i] = block[i] ^ 0x36;
    }
    hasher.update(pad.data(), pad.size());
    hasher.update(message.data(), message.size());
    const auto inner = hasher.finish();
    for (std::size_t i = 0; i < kBlock; ++i) {
        pad[i] = block[i] ^ 0x5c;
    }
    hasher.update(pad.data(), pad.size());
    hasher.update(inner.data(), inner.size());
    return hasher.finish();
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
        // Differing bits are collected and never cleared, so the loop has no reason to stop early:
        // 'a' against 'b' leaves 0x03, and equal bytes after it keep that value.
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// The caller must never use a nonce twice with the same key, which would break both secrecy and
// authenticity in GCM. The associated data is authenticated but not stored in the result, so
// aesGcmOpen() has to be given the same bytes again.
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
    // A null output pointer marks the input as associated data, which must go in before the
    // plaintext. The length set here is overwritten by the next call and so never counts as
    // output.
    ok = ok && (associatedData.empty() ||
                EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytesOf(associatedData),
                                  static_cast<int>(associatedData.size())) == 1);
    ok = ok && EVP_EncryptUpdate(ctx.get(), out.data(), &length, bytesOf(plaintext),
                                 static_cast<int>(plaintext.size())) == 1;
    total = length;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &length) == 1;
    total += length;
    // The tag exists only after EVP_EncryptFinal_ex. GCM adds no padding, so 5 bytes of plaintext
    // give 5 of ciphertext and 21 in all.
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
    // This call checks the tag, which is why the tag is set before it. Until it succeeds the text
    // in out is unverified, and on failure it is dropped without reaching the caller.
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total,
                                   &length) == 1;
    if (!ok) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(total + length));
    return out;
}

}  // namespace tessaran::crypto
