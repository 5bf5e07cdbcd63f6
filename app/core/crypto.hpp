#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran::crypto {

using Bytes = std::vector<std::uint8_t>;
using Digest = std::array<std::uint8_t, 32>;

// Cryptographically secure random bytes; throws when the generator fails.
Bytes randomBytes(std::size_t count);

std::string toHex(const std::uint8_t* data, std::size_t size);
inline std::string toHex(const Bytes& bytes) {
    return toHex(bytes.data(), bytes.size());
}
inline std::string toHex(const Digest& digest) {
    return toHex(digest.data(), digest.size());
}

Digest sha256(std::string_view data);

// SHA-256 over input given piece by piece, for data too large to hold at once.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::string_view data);
    void update(const void* data, std::size_t size);
    // The digest of everything given since construction or the last finish; starts over.
    Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};
Digest hmacSha256(std::string_view key, std::string_view message);
// Lowercase hexadecimal HMAC-SHA-256, as every signature of this system is written.
std::string hmacSha256Hex(std::string_view key, std::string_view message);

// Compares in time that depends only on the lengths, never on where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;

// AES-256-GCM. The result of seal is ciphertext followed by the 16-byte tag.
Bytes aesGcmSeal(const Digest& key, const Bytes& nonce, std::string_view plaintext,
                 std::string_view associatedData = {});
// Yields nothing when the tag does not verify or the input is too short.
std::optional<std::string> aesGcmOpen(const Digest& key, const Bytes& nonce, const Bytes& sealed,
                                      std::string_view associatedData = {});

}  // namespace tessaran::crypto
