/*
 * Keeps the auto-start setting in memory: tests set refuse to make enabling throw, then read
 * enabled and enableCalls, which counts refused attempts too.
 */
#pragma once

#include "app/platform/auto_start.hpp"

#include <stdexcept>

namespace tessaran::test {

class FakeAutoStart final : public platform::AutoStart {
public:
    boost::asio::awaitable<bool> isEnabled() override { co_return enabled; }
    boost::asio::awaitable<void> enable() override {
        ++enableCalls;
        if (refuse) {
            throw std::runtime_error("Access is denied.");
        }
        enabled = true;
        co_return;
    }
    bool enabled = false;
    bool refuse = false;
    int enableCalls = 0;
};

}  // namespace tessaran::test
