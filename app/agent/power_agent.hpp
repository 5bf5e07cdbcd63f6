#pragma once

#include "app/agent/agent_server_options.hpp"
#include "app/agent/discovery_responder.hpp"
#include "app/agent/request_auth.hpp"
#include "app/agent/route_table.hpp"
#include "app/core/http/http_server.hpp"
#include "app/library/collection_schedules.hpp"
#include "app/library/icon_extractor.hpp"
#include "app/library/launch_discovery.hpp"
#include "app/library/launcher.hpp"
#include "app/library/phone_catalog.hpp"
#include "app/pairing/browser_pairing.hpp"
#include "app/pairing/phone_pairing.hpp"
#include "app/platform/launch_target_starter.hpp"
#include "app/relay/remote_relay.hpp"
#include "app/store/config_store.hpp"
#include "app/store/secrets.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessaran::agent {

inline constexpr unsigned short kApiPort = 47821;
inline constexpr unsigned short kDiscoveryPort = 47822;
inline constexpr const char* kStartupLine = "Tessaran Agent is listening on port 47821";

struct AgentServices {
    const ConfigStore& config;
    platform::SecretProtector& protector;
    platform::ProcessRunner& runner;
    platform::AutoStart& autoStart;
    std::function<std::vector<std::string>()> localIpv4s;
    std::function<platform::ProcessSpec(platform::PowerAction, int)> powerCommand;
    // Where the start-up line goes.
    std::function<void(const std::string&)> announce;
    unsigned short port = kApiPort;
    unsigned short discoveryPort = kDiscoveryPort;
    // Unix seconds for every request; the system clock when empty (tests move time on).
    std::function<std::int64_t()> clock = nullptr;
    // Where browser pairing asks the account service; tests point it at a service of their own.
    BrowserPairingOptions browserPairing = builtInBrowserPairingOptions();
    // The launch library's work; the implementations of this platform when empty.
    std::shared_ptr<actions::LaunchDiscovery> discovery = nullptr;
    std::shared_ptr<platform::LaunchTargetStarter> launchStarter = nullptr;
    std::shared_ptr<actions::IconExtractor> iconExtractor = nullptr;
    // The local wall clock of collection schedules; the system's when empty.
    actions::LocalClock localClock = nullptr;
    // The relay connection: the account service's capability call and the service base URL of
    // this build when empty; tests point them at a service of their own.
    std::function<boost::asio::awaitable<std::string>(std::string, std::string, std::string)>
        agentCapability = nullptr;
    std::function<std::string()> serviceBaseUrl = nullptr;
    std::chrono::milliseconds relayRefreshInterval{25'000};
    // The pause between the window's probes for a background agent; tests shorten it.
    std::chrono::milliseconds probePause{300};
};

// The agent service of one process: binds the API port once, checks and routes requests, and
// keeps the process-wide tables (nonces, request times, requests in flight).
class PowerAgent {
public:
    PowerAgent(boost::asio::any_io_executor executor, AgentServices services);
    ~PowerAgent();

    // Agent start-up. Completes only when another process already owns the port; otherwise it
    // serves for the rest of the process's life.
    boost::asio::awaitable<void> startHeadless();

    // Binds the port and the discovery port once and starts serving and answering discovery
    // probes. When another process owns the port, sets alreadyRunning and returns normally;
    // other bind failures, the discovery port's included, throw and leave nothing bound.
    boost::asio::awaitable<void> ensureStarted(std::string secret);

    // Used by the window before ensureStarted: up to 20 probes 300 ms apart.
    boost::asio::awaitable<void> waitForBackgroundAgent();
    // One probe: true when a TCP connection to 127.0.0.1 on the API port succeeds.
    boost::asio::awaitable<bool> agentListening();

    // Keeps the relay connection of this PC while a relay address is configured; called once the
    // API is served in this process. A second call does nothing.
    void startRemoteRelayWatcher();
    bool relayConnected() const { return relay_ && relay_->connected(); }

    bool alreadyRunning() const { return alreadyRunning_; }
    bool serving() const { return server_ != nullptr; }
    unsigned short port() const;
    unsigned short discoveryPort() const;

private:
    boost::asio::awaitable<http::Response> handle(http::Request request);
    void startRelay(bool ownTimer);

    boost::asio::any_io_executor executor_;
    AgentServices services_;
    Secrets secrets_;
    RequestAuthenticator auth_;
    PhonePairing pairing_;
    std::shared_ptr<actions::LaunchDiscovery> launchDiscovery_;
    std::shared_ptr<platform::LaunchTargetStarter> launchStarter_;
    actions::Launcher launcher_;
    actions::PhoneCatalog catalog_;
    actions::CollectionScheduler scheduler_;
    BrowserPairing browserPairing_;
    RouteTable routes_;
    std::unique_ptr<http::Server> server_;
    std::unique_ptr<DiscoveryResponder> discovery_;
    std::unique_ptr<relay::RemoteRelay> relay_;
    std::string secret_;
    bool alreadyRunning_ = false;
};

}  // namespace tessaran::agent
