#pragma once

#include "app/platform/secret_protector.hpp"
#include "app/store/config_store.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace tessaran::agent {

// 64 lowercase hexadecimal characters from 32 secure random bytes. Its prefixes also serve as
// random identifiers (12 characters) and request nonces (24 characters).
std::string generateSecret();

inline constexpr std::size_t kMinimumSecretLength = 32;

// The pairing secret and the admin key, kept in agent.json only in protected form.
class Secrets {
public:
    Secrets(const ConfigStore& store, platform::SecretProtector& protector)
        : store_(store), protector_(protector) {}

    // Under the configuration lock: decodes the stored secret, or moves a clear one from the old
    // layout into protected form, or creates a new one. Every other key is kept.
    boost::asio::awaitable<std::string> readOrCreateSecret();
    boost::asio::awaitable<std::string> readOrCreateAdminKey();

private:
    boost::asio::awaitable<std::optional<std::string>> decodeStored(const Json& config,
                                                                    const char* key);

    const ConfigStore& store_;
    platform::SecretProtector& protector_;
};

}  // namespace tessaran::agent
