#pragma once

#include "app/platform/secret_protector.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace tessaran::platform {

// A small key-value store private to the signed-in user of this computer: one JSON file whose
// values are kept only in the protected form of the SecretProtector (DPAPI on Windows, the
// per-user key elsewhere), so a copied file reveals nothing. Values survive restarts.
class SecureStore {
public:
    SecureStore(std::filesystem::path file, SecretProtector& protector)
        : file_(std::move(file)), protector_(protector) {}

    // secure-store.json in the user's configuration folder.
    static std::filesystem::path defaultFile();

    // The file that holds the values.
    const std::filesystem::path& file() const { return file_; }

    // The value, or nothing when the key is absent or its protected form cannot be decoded
    // (for example a file copied from another user). Throws when the file cannot be read.
    boost::asio::awaitable<std::optional<std::string>> read(std::string key);
    // Replaces the file durably; every other key is kept. Throws on failure.
    boost::asio::awaitable<void> write(std::string key, std::string value);
    // Deletes the key; nothing happens when it is absent. Throws on failure.
    boost::asio::awaitable<void> remove(std::string key);

private:
    const std::filesystem::path file_;
    SecretProtector& protector_;
};

}  // namespace tessaran::platform
