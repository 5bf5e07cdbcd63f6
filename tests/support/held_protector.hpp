#pragma once

#include "app/platform/secret_protector.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace tessaran::test {

// Keeps secrets in the visible form of PlainProtector, except that after holdNext() the next
// protect() waits until release(), then fails or goes on as release() says: a protector that is
// slow (PowerShell starting) and then fails. One event loop only.
class HeldProtector final : public platform::SecretProtector {
public:
    explicit HeldProtector(boost::asio::any_io_executor executor)
        : gate_(std::move(executor), boost::asio::steady_timer::time_point::max()) {}

    void holdNext() { holdNext_ = true; }
    // A protect() is waiting for release().
    bool holding() const { return holding_; }
    void release(bool fail) {
        fail_ = fail;
        gate_.cancel();
    }

    boost::asio::awaitable<std::string> protect(std::string clear) override {
        if (std::exchange(holdNext_, false)) {
            holding_ = true;
            boost::system::error_code released;
            co_await gate_.async_wait(
                boost::asio::redirect_error(boost::asio::use_awaitable, released));
            holding_ = false;
            if (fail_) {
                throw std::runtime_error("Could not protect the pairing key: held and refused.");
            }
        }
        co_return "plain:" + clear;
    }
    boost::asio::awaitable<std::optional<std::string>> unprotect(std::string form) override {
        if (!form.starts_with("plain:")) {
            co_return std::nullopt;
        }
        co_return form.substr(6);
    }

private:
    boost::asio::steady_timer gate_;
    bool holdNext_ = false;
    bool holding_ = false;
    bool fail_ = false;
};

}  // namespace tessaran::test
