#pragma once

#include "app/actions/launch_discovery.hpp"
#include "app/actions/launcher.hpp"
#include "app/actions/phone_catalog.hpp"
#include "app/actions/running_apps.hpp"
#include "app/agent/config_store.hpp"
#include "app/agent/phone_pairing.hpp"
#include "app/core/http/http_message.hpp"
#include "app/platform/auto_start.hpp"
#include "app/platform/power_commands.hpp"
#include "app/platform/process_runner.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran::agent {

// What the routes need from the rest of the system.
struct RouteServices {
    const ConfigStore& config;
    platform::ProcessRunner& runner;
    platform::AutoStart& autoStart;
    std::function<std::vector<std::string>()> localIpv4s;
    std::function<platform::ProcessSpec(platform::PowerAction, int)> powerCommand;
    // None: the implementation of this platform, made from the runner.
    actions::RunningApps* runningApps = nullptr;
    // Pending phone pairings of this process; none answers the pairing routes with 403.
    PhonePairing* pairing = nullptr;
    // The launch library's work; routes that need a missing one answer 501.
    actions::LaunchDiscovery* discovery = nullptr;
    actions::Launcher* launcher = nullptr;
    actions::PhoneCatalog* catalog = nullptr;
};

// Answers authorised signed routes.
class RouteTable {
public:
    explicit RouteTable(RouteServices services) : services_(std::move(services)) {
        if (!services_.runningApps) {
            ownRunningApps_ = actions::makeSystemRunningApps(services_.runner);
            services_.runningApps = ownRunningApps_.get();
        }
    }

    boost::asio::awaitable<http::Response> dispatch(std::string route);

private:
    boost::asio::awaitable<http::Response> status();
    boost::asio::awaitable<http::Response> diagnostics();
    boost::asio::awaitable<http::Response> logs();
    boost::asio::awaitable<http::Response> power(bool restart, std::optional<int> delay);
    http::Response powerNow(platform::PowerAction action, const char* logLine);
    boost::asio::awaitable<http::Response> runningApps();
    boost::asio::awaitable<http::Response> endTask(std::string_view rest);
    boost::asio::awaitable<http::Response> endApp(std::string_view data);
    boost::asio::awaitable<http::Response> catalog();
    boost::asio::awaitable<http::Response> discover();
    boost::asio::awaitable<http::Response> modes();
    boost::asio::awaitable<http::Response> upsertMode(std::string_view data);
    boost::asio::awaitable<http::Response> deleteMode(std::string id);
    boost::asio::awaitable<http::Response> openUrl(std::string_view data);
    boost::asio::awaitable<http::Response> launch(std::vector<std::string> ids,
                                                  const char* noneStarted);

    RouteServices services_;
    std::unique_ptr<actions::RunningApps> ownRunningApps_;
    // Fixed by the first diagnostics request of the process.
    std::optional<std::string> startedAt_;
};

}  // namespace tessaran::agent
