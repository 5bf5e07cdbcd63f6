#pragma once

#include "app/platform/process_runner.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tessaran::platform {

// Protects secrets at rest for the current user.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // Yields the one-line protected form, or throws an error whose message starts
    // "Could not protect the pairing key: ".
    virtual boost::asio::awaitable<std::string> protect(std::string clear) = 0;
    // Yields the clear text, or nothing when the protected form cannot be decoded.
    virtual boost::asio::awaitable<std::optional<std::string>> unprotect(
        std::string protectedForm) = 0;
};

// Windows: DPAPI through PowerShell's secure-string commands; the secret travels on standard
// input only.
std::unique_ptr<SecretProtector> makePowerShellSecretProtector(ProcessRunner& runner);

// Linux: AES-256-GCM under a random per-user key kept in a file readable only by the user,
// created on first use.
std::unique_ptr<SecretProtector> makeKeyFileSecretProtector(std::filesystem::path keyFile);

// The protector of this platform.
std::unique_ptr<SecretProtector> makeSystemSecretProtector(ProcessRunner& runner);

}  // namespace tessaran::platform
