/*
 * Creates and checks time-based authenticator codes. A base32 secret is decoded to key bytes, the
 * Unix time is turned into a step number, and codeForStep() derives the six digits from both;
 * totpCode() and matchTotp() share this path. No state is kept here: the caller stores the step
 * that matchTotp() returns and passes it back as lastUsedStep, which is what stops a code from
 * being used twice.
 */
#include "tools/tessaran_service/totp.hpp"

#include "app/core/crypto.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <stdexcept>

namespace tessaran::service {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::int64_t kStep = 30;
constexpr std::size_t kSecretBytes = 20;

// Gives the 5-bit value of a character, the reverse of indexing kAlphabet: 'B' and 'b' give 1, '2'
// gives 26, '7' gives 31. The digits 0, 1, 8 and 9 are not in the alphabet and give -1.
int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a';
    }
    if (c >= '2' && c <= '7') {
        return c - '2' + 26;
    }
    return -1;
}

bool isSixDigits(std::string_view code) {
    if (code.size() != 6) {
        return false;
    }
    for (char c : code) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string codeForStep(const std::string& key, std::int64_t step) {
    std::array<unsigned char, 8> counter{};
    auto value = static_cast<std::uint64_t>(step);
    // Fills the counter from its last byte so that it is big-endian on any machine: step 258 ends
    // in the bytes 1, 2.
    for (int i = 7; i >= 0; --i) {
        counter[static_cast<std::size_t>(i)] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int macSize = 0;
    if (HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), counter.data(), counter.size(),
             mac.data(), &macSize) == nullptr ||
        macSize != 20) {
        throw std::runtime_error("The authenticator code could not be computed.");
    }
    // The low four bits of the last byte choose where to read, 0 to 15, so the four bytes end at
    // index 18 at most, inside the 20 checked above. Masking with 0x7f keeps the number to 31
    // bits.
    const unsigned offset = mac[19] & 0x0f;
    const std::uint32_t binary = (std::uint32_t(mac[offset] & 0x7f) << 24) |
                                 (std::uint32_t(mac[offset + 1]) << 16) |
                                 (std::uint32_t(mac[offset + 2]) << 8) | mac[offset + 3];
    std::string code = std::to_string(binary % 1'000'000);
    // Restores leading zeros: 2000042 leaves 42, which becomes "000042". The remainder has at most
    // six digits, so the subtraction cannot wrap.
    return std::string(6 - code.size(), '0') + code;
}

std::int64_t stepOf(std::int64_t unixTime) {
    // Floor division: times before the epoch never occur, but must not wrap towards zero.
    return unixTime >= 0 ? unixTime / kStep : -((-unixTime + kStep - 1) / kStep);
}

}  // namespace

// Collects bits and emits a character for each five. The byte 0x66 (01100110) gives 01100 = 'M',
// then the rest 110 is filled up to 11000 = 'Y'. Bits already emitted stay in buffer, but the mask
// with 31 drops them.
std::string base32Encode(std::string_view bytes) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char byte : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(byte);
        bits += 8;
        while (bits >= 5) {
            out.push_back(kAlphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    if (bits > 0) {
        out.push_back(kAlphabet[(buffer << (5 - bits)) & 31]);
    }
    return out;
}

// Leftover bits short of a byte are dropped unchecked: "MY" gives 0x66 and two spare bits. Empty
// text, or a single letter, decodes to an empty string rather than to nothing, which is why the
// callers also test for an empty key.
std::optional<std::string> base32Decode(std::string_view text) {
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int value = valueOf(c);
        if (value < 0) {
            return std::nullopt;
        }
        buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
        bits += 5;
        if (bits >= 8) {
            out.push_back(static_cast<char>((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    return out;
}

std::string newTotpSecret() {
    const auto bytes = crypto::randomBytes(kSecretBytes);
    return base32Encode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string totpCode(std::string_view secretBase32, std::int64_t unixTime) {
    const auto key = base32Decode(secretBase32);
    if (!key || key->empty()) {
        throw std::invalid_argument("The authenticator secret is not base32.");
    }
    return codeForStep(*key, stepOf(unixTime));
}

// A bad secret or a malformed code gives nothing here, while totpCode() throws for a bad secret.
// At time 100 the step is 3, so codes of steps 2 to 4 (times 60 to 149) are tried; with
// lastUsedStep 3, just step 4 is left.
std::optional<std::int64_t> matchTotp(std::string_view secretBase32, std::string_view code,
                                      std::int64_t unixTime, std::int64_t lastUsedStep) {
    const auto key = base32Decode(secretBase32);
    if (!key || key->empty() || !isSixDigits(code)) {
        return std::nullopt;
    }
    const std::int64_t now = stepOf(unixTime);
    for (std::int64_t step = now - 1; step <= now + 1; ++step) {
        if (step > lastUsedStep && crypto::constantTimeEquals(codeForStep(*key, step), code)) {
            return step;
        }
    }
    return std::nullopt;
}

}  // namespace tessaran::service
