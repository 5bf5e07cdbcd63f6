#pragma once

#include "app/platform/secret_protector.hpp"

namespace tessaran::test {

// Stores secrets with a visible marker instead of protecting them, so tests can read them back.
class PlainProtector final : public platform::SecretProtector {
public:
    boost::asio::awaitable<std::string> protect(std::string clear) override {
        co_return "plain:" + clear;
    }
    boost::asio::awaitable<std::optional<std::string>> unprotect(std::string form) override {
        if (!form.starts_with("plain:")) {
            co_return std::nullopt;
        }
        co_return form.substr(6);
    }
};

}  // namespace tessaran::test
