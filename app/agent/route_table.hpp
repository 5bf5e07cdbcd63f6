#pragma once

#include "app/agent/config_store.hpp"
#include "app/core/http/http_message.hpp"
#include "app/platform/auto_start.hpp"
#include "app/platform/power_commands.hpp"
#include "app/platform/process_runner.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaran::agent {

// What the routes need from the rest of the system.
struct RouteServices {
    const ConfigStore& config;
    platform::ProcessRunner& runner;
    platform::AutoStart& autoStart;
    std::function<std::vector<std::string>()> localIpv4s;
    std::function<platform::ProcessSpec(platform::PowerAction, int)> powerCommand;
};

// Answers authorised signed routes.
class RouteTable {
public:
    explicit RouteTable(RouteServices services) : services_(std::move(services)) {}

    boost::asio::awaitable<http::Response> dispatch(std::string route);

private:
    boost::asio::awaitable<http::Response> status();
    boost::asio::awaitable<http::Response> diagnostics();
    boost::asio::awaitable<http::Response> logs();
    boost::asio::awaitable<http::Response> power(bool restart, std::optional<int> delay);
    http::Response powerNow(platform::PowerAction action, const char* logLine);

    RouteServices services_;
    // Fixed by the first diagnostics request of the process.
    std::optional<std::string> startedAt_;
};

}  // namespace tessaran::agent
