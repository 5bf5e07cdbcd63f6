#pragma once

#include "app/platform/secret_protector.hpp"
#include "app/store/file_lock_wait.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace tessaran::platform {

// A small key-value store private to the signed-in user of this computer: one JSON file whose
// values are kept only in the protected form of the SecretProtector (DPAPI on Windows, the
// per-user key elsewhere), so a copied file reveals nothing. Values survive restarts. Every change
// is a read-modify-write under a cross-process lock on the file's ".lock" companion, so two
// windows of the same user never lose each other's keys or bring back a removed one.
class SecureStore {
public:
    SecureStore(std::filesystem::path file, SecretProtector& protector,
                agent::LockPolicy lockPolicy = {})
        : file_(std::move(file)), protector_(protector), lockPolicy_(std::move(lockPolicy)) {}

    // secure-store.json in the user's configuration folder.
    static std::filesystem::path defaultFile();

    // The file that holds the values.
    const std::filesystem::path& file() const { return file_; }

    // The value, or nothing when the key is absent or its protected form cannot be decoded
    // (for example a file copied from another user). Throws when the file cannot be read.
    boost::asio::awaitable<std::optional<std::string>> read(std::string key);
    // Replaces the file durably; every other key is kept. Throws on failure, also when the lock
    // cannot be had within the policy's wait limit.
    boost::asio::awaitable<void> write(std::string key, std::string value);
    // Deletes the key; nothing happens when it is absent. Throws on failure.
    boost::asio::awaitable<void> remove(std::string key);

    std::filesystem::path lockFile() const;

private:
    boost::asio::awaitable<platform::FileLock> lock() const;

    const std::filesystem::path file_;
    SecretProtector& protector_;
    const agent::LockPolicy lockPolicy_;
};

}  // namespace tessaran::platform
