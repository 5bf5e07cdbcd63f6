/*
 * Seals and opens secrets with AES-GCM under a 32-byte key kept in a file, which is read again on
 * each call. Protecting creates the key when it is missing; unprotecting only reads it, since a
 * new key could not open anything sealed before. The protected form is "v1:" followed by the
 * base64 of the nonce and the sealed bytes, and unprotect takes it apart in that order.
 */
#include "app/core/base64.hpp"
#include "app/core/crypto.hpp"
#include "app/platform/durable_file.hpp"
#include "app/platform/secret_protector.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace tessaran::platform {
namespace {

constexpr std::string_view kPrefix = "v1:";
constexpr std::size_t kKeySize = 32;

std::optional<crypto::Digest> readKey(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened yields nothing, but one of the wrong length throws: treating it
    // as missing would hide the damage behind an attempt to create a new key.
    if (bytes.size() != kKeySize) {
        throw std::runtime_error("The key file " + file.string() + " is damaged.");
    }
    crypto::Digest key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

// Writes a new key under a temporary name and links it into place, so that two processes
// creating the key at once end up with the same one.
crypto::Digest loadOrCreateKey(const std::filesystem::path& file) {
    if (auto key = readKey(file)) {
        return *key;
    }
    createPrivateFolder(file.parent_path());
    const auto fresh = crypto::randomBytes(kKeySize);
    auto temporary = file;
    temporary += ".tmp-" + crypto::toHex(crypto::randomBytes(6));
    writeFileDurably(temporary,
                     std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size()));
    std::error_code ec;
    // Unlike a rename, a hard link fails when the target exists. The process that comes second
    // gets file_exists, drops its own key with the temporary, and reads the first one's key below.
    std::filesystem::create_hard_link(temporary, file, ec);
    std::filesystem::remove(temporary);
    if (ec && ec != std::errc::file_exists) {
        throw std::filesystem::filesystem_error("Could not store the key file", file, ec);
    }
    if (auto key = readKey(file)) {
        return *key;
    }
    // Reached when the key file exists but cannot be opened: both reads yield nothing while the
    // link reports file_exists.
    throw std::runtime_error("The key file " + file.string() + " could not be read.");
}

class KeyFileSecretProtector final : public SecretProtector {
public:
    explicit KeyFileSecretProtector(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

    boost::asio::awaitable<std::string> protect(std::string clear) override {
        try {
            const auto key = loadOrCreateKey(keyFile_);
            // A fresh nonce for each secret, because repeating one under the same key breaks GCM.
            // It is not secret and travels in front of the sealed bytes.
            const auto nonce = crypto::randomBytes(crypto::kGcmNonceSize);
            auto sealed = crypto::aesGcmSeal(key, nonce, clear);
            std::string payload(nonce.begin(), nonce.end());
            payload.append(sealed.begin(), sealed.end());
            co_return std::string(kPrefix) + base64::encode(payload);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("Could not protect the pairing key: ") + e.what());
        }
    }

    boost::asio::awaitable<std::optional<std::string>> unprotect(
        std::string protectedForm) override {
        if (protectedForm.rfind(kPrefix, 0) != 0) {
            co_return std::nullopt;
        }
        auto payload = base64::decode(std::string_view(protectedForm).substr(kPrefix.size()));
        // The length check also keeps the iterator arithmetic below within the payload.
        if (!payload || payload->size() < crypto::kGcmNonceSize + crypto::kGcmTagSize) {
            co_return std::nullopt;
        }
        std::optional<crypto::Digest> key;
        try {
            key = readKey(keyFile_);
        } catch (const std::exception&) {
            // A damaged key file counts as a secret that cannot be decoded, not as an error.
            co_return std::nullopt;
        }
        if (!key) {
            co_return std::nullopt;
        }
        const crypto::Bytes nonce(payload->begin(), payload->begin() + crypto::kGcmNonceSize);
        const crypto::Bytes sealed(payload->begin() + crypto::kGcmNonceSize, payload->end());
        co_return crypto::aesGcmOpen(*key, nonce, sealed);
    }

private:
    std::filesystem::path keyFile_;
};

}  // namespace

std::unique_ptr<SecretProtector> makeKeyFileSecretProtector(std::filesystem::path keyFile) {
    return std::make_unique<KeyFileSecretProtector>(std::move(keyFile));
}

}  // namespace tessaran::platform
