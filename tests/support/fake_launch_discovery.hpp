#pragma once

#include "app/library/launch_discovery.hpp"

namespace tessaran::test {

// Finds the prepared programs and counts how often it was asked.
class FakeLaunchDiscovery final : public actions::LaunchDiscovery {
public:
    FakeLaunchDiscovery() = default;
    explicit FakeLaunchDiscovery(std::vector<actions::LaunchItem> items)
        : found(std::move(items)) {}

    boost::asio::awaitable<std::vector<actions::LaunchItem>> discoverLaunchItems() override {
        ++runs;
        co_return found;
    }

    std::vector<actions::LaunchItem> found;
    int runs = 0;
};

}  // namespace tessaran::test
