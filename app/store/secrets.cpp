/*
 * Hands out two lasting random values, the secret and the admin key, creating each when no usable
 * one is stored and keeping it in the configuration in protected form. Each lookup holds the
 * configuration lock from reading to writing, protector calls included, so two processes starting
 * together get the same value: the second finds what the first stored.
 */
#include "app/store/secrets.hpp"

#include "app/core/crypto.hpp"

#include <stdexcept>

namespace tessaran::agent {

// 32 random bytes give 64 hexadecimal characters.
std::string generateSecret() {
    return crypto::toHex(crypto::randomBytes(32));
}

// Yields nothing for a missing, null or empty value, one the protector gives no result for, or a
// clear text shorter than kMinimumSecretLength; the callers then go on to store a new protected
// value. A value that is not text throws instead, so it is not overwritten.
boost::asio::awaitable<std::optional<std::string>> Secrets::decodeStored(const Json& config,
                                                                         const char* key) {
    const auto it = config.find(key);
    if (it == config.end() || it->is_null()) {
        co_return std::nullopt;
    }
    if (!it->is_string()) {
        throw std::runtime_error(std::string("The stored value ") + key + " is not text.");
    }
    const auto& stored = it->get_ref<const std::string&>();
    if (stored.empty()) {
        co_return std::nullopt;
    }
    auto clear = co_await protector_.unprotect(stored);
    if (!clear || clear->size() < kMinimumSecretLength) {
        co_return std::nullopt;
    }
    co_return clear;
}

boost::asio::awaitable<std::string> Secrets::readOrCreateSecret() {
    co_return co_await store_.withConfigLock([this]() -> boost::asio::awaitable<std::string> {
        Json config = store_.readConfig();
        if (!config.empty()) {
            if (auto secret = co_await decodeStored(config, "secretProtected")) {
                co_return *secret;
            }
            const auto clear = config.find("secret");
            if (clear != config.end() && !clear->is_null() && !clear->is_string()) {
                throw std::runtime_error("The stored value secret is not text.");
            }
            if (clear != config.end() && clear->is_string() &&
                clear->get_ref<const std::string&>().size() >= kMinimumSecretLength) {
                // Moves a clear-text secret to its protected form without changing its value. It
                // is copied first because erasing the key invalidates the iterator, and protect
                // runs before writeConfig, so an exception there leaves the stored file as it was.
                std::string secret = clear->get<std::string>();
                config.erase("secret");
                config["secretProtected"] = co_await protector_.protect(secret);
                store_.writeConfig(config);
                co_return secret;
            }
        }
        std::string secret = generateSecret();
        config.erase("secret");
        config["secretProtected"] = co_await protector_.protect(secret);
        store_.writeConfig(config);
        co_return secret;
    });
}

boost::asio::awaitable<std::string> Secrets::readOrCreateAdminKey() {
    co_return co_await store_.withConfigLock([this]() -> boost::asio::awaitable<std::string> {
        Json config = store_.readConfig();
        if (auto key = co_await decodeStored(config, "adminKeyProtected")) {
            co_return *key;
        }
        std::string key = generateSecret();
        config["adminKeyProtected"] = co_await protector_.protect(key);
        store_.writeConfig(config);
        co_return key;
    });
}

}  // namespace tessaran::agent
