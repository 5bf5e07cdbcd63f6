/*
 * Brings the agent up and answers its requests: it binds the API and discovery ports, then starts
 * the relay and the schedules. ensureStarted has to succeed before the rest, because it fills
 * server_ and secret_, which startRelay and handle depend on. Headless start-up then adds the
 * relay and the scheduler, while the window first probes for another agent and runs the relay on
 * its own timer. Pairing paths go straight to their handlers; other paths must pass the signature
 * check before dispatch.
 */
#include "app/agent/power_agent.hpp"

#include "app/account/account_security.hpp"
#include "app/agent/known_routes.hpp"
#include "app/core/build_settings.hpp"
#include "app/core/local_time.hpp"
#include "app/pairing/pairing_paths.hpp"
#include "app/platform/open_file_limit.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>

namespace tessaran::agent {

namespace asio = boost::asio;

namespace {

constexpr int kProbeRounds = 20;

// The factory runs only when no implementation was given, so an injected one keeps the system
// version from being created.
template <typename T>
std::shared_ptr<T> orDefault(std::shared_ptr<T> given,
                             std::unique_ptr<T> (*make)(platform::ProcessRunner&),
                             platform::ProcessRunner& runner) {
    return given ? std::move(given) : std::shared_ptr<T>(make(runner));
}

}  // namespace

// Members initialise in declaration order, not in the order written here. launchDiscovery_ and
// launchStarter_ must stay declared before launcher_, which is built from what they point to, and
// routes_ must follow the members whose addresses it takes.
PowerAgent::PowerAgent(asio::any_io_executor executor, AgentServices services)
    : executor_(std::move(executor)),
      services_(std::move(services)),
      secrets_(services_.config, services_.protector),
      launchDiscovery_(
          orDefault(services_.discovery, &actions::makeSystemLaunchDiscovery, services_.runner)),
      launchStarter_(orDefault(services_.launchStarter, &platform::makeSystemLaunchTargetStarter,
                               services_.runner)),
      launcher_(services_.config, *launchDiscovery_, *launchStarter_),
      catalog_(
          services_.config, executor_,
          orDefault(services_.iconExtractor, &actions::makeSystemIconExtractor, services_.runner)),
      scheduler_(
          executor_, services_.config,
          [this](std::vector<std::string> ids) { return launcher_.launchItemIds(std::move(ids)); },
          services_.localClock ? services_.localClock : actions::currentLocalDateTime),
      browserPairing_(services_.config, services_.browserPairing),
      routes_(RouteServices{services_.config, services_.runner, services_.autoStart,
                            services_.localIpv4s, services_.powerCommand, nullptr, &pairing_,
                            launchDiscovery_.get(), &launcher_, &catalog_}) {}

PowerAgent::~PowerAgent() = default;

// Before the bind this is the configured port; afterwards it is the server's own, which differs
// when port 0 was configured.
unsigned short PowerAgent::port() const {
    return server_ ? server_->port() : services_.port;
}

unsigned short PowerAgent::discoveryPort() const {
    return discovery_ ? discovery_->port() : services_.discoveryPort;
}

asio::awaitable<void> PowerAgent::startHeadless() {
    try {
        // Writes cut short by a crash leave full copies of the configuration behind.
        co_await services_.config.withConfigLock([this]() -> asio::awaitable<void> {
            services_.config.removeAbandonedTemporaries();
            co_return;
        });
    } catch (...) {
        // Left for a later start; they never stop this one.
    }
    // Unlike the steps around it, a failure here ends start-up, since requests cannot be checked
    // without the secret.
    std::string secret = co_await secrets_.readOrCreateSecret();
    try {
        co_await services_.autoStart.enable();
    } catch (...) {
        // Registration for sign-in never stops the agent.
    }
    co_await ensureStarted(std::move(secret));
    if (alreadyRunning_) {
        co_return;
    }
    // The relay refreshes on the schedule runner's wake-ups (every 20 seconds, within the 25 the
    // watcher allows), so an idle agent wakes for its schedules only.
    startRelay(/*ownTimer=*/false);
    scheduler_.launchWindowsStartupModes();
    // The ticker belongs to relay_, so startRelay must run first. It does create relay_ here,
    // because server_ is set once ensureStarted returns without alreadyRunning_.
    scheduler_.startScheduleRunner(relay_->ticker());
    if (services_.announce) {
        services_.announce(kStartupLine);
    }
    // Serve for the life of the process.
    asio::steady_timer forever(executor_, asio::steady_timer::time_point::max());
    co_await forever.async_wait(asio::as_tuple(asio::use_awaitable));
}

asio::awaitable<void> PowerAgent::ensureStarted(std::string secret) {
    // Both outcomes are final: after a successful start, or after finding the port taken, later
    // calls do nothing. Only a call that threw can be repeated.
    if (server_ || alreadyRunning_) {
        co_return;
    }
    auto server = std::make_unique<http::Server>(
        executor_, agentServerOptions(platform::openFileLimit()),
        [this](http::Request request) { return handle(std::move(request)); });
    const auto ec = server->listen("0.0.0.0", services_.port);
    // A taken API port is read as another agent at work, so it is a normal result rather than an
    // error.
    if (ec == asio::error::address_in_use) {
        alreadyRunning_ = true;
        co_return;
    }
    if (ec) {
        throw boost::system::system_error(
            ec, "Could not listen on port " + std::to_string(services_.port));
    }
    // Both ports are bound before either is used, so a failure here leaves nothing bound and a
    // later call can try again.
    auto discovery = std::make_unique<DiscoveryResponder>(executor_, secret);
    // This throws even when the port is merely in use; alreadyRunning_ reflects the API port
    // alone. The local server and discovery objects are then destroyed, leaving the members null.
    discovery->bind(services_.discoveryPort);
    // The secret is stored before the server starts because handle reads secret_ for every
    // request. The responder above was given a copy, so moving it here is fine.
    secret_ = std::move(secret);
    server_ = std::move(server);
    server_->start();
    discovery_ = std::move(discovery);
    discovery_->start();
}

void PowerAgent::startRemoteRelayWatcher() {
    startRelay(/*ownTimer=*/true);
}

void PowerAgent::startRelay(bool ownTimer) {
    // Without a server there is no local port to hand to the relay, so the call is ignored, as is
    // a repeated one.
    if (relay_ || !server_) {
        return;
    }
    relay::RemoteRelayServices relayServices{
        .config = services_.config,
        .adminKey = [this]() { return secrets_.readOrCreateAdminKey(); },
        .agentCapability = services_.agentCapability ? services_.agentCapability
                                                     : &account::AccountSecurity::agentCapability,
        .serviceBaseUrl = services_.serviceBaseUrl ? services_.serviceBaseUrl
                                                   : []() { return build::serviceBaseUrl(); },
        .localPort = server_->port(),
        .refreshInterval = services_.relayRefreshInterval,
    };
    relay_ = std::make_unique<relay::RemoteRelay>(executor_, std::move(relayServices));
    if (ownTimer) {
        relay_->startWatcher(secret_);
    } else {
        relay_->startWatcherOnTicks(secret_);
    }
}

asio::awaitable<http::Response> PowerAgent::handle(http::Request request) {
    const auto now = services_.clock ? services_.clock() : nowUnixSeconds();
    // These three paths are matched with their leading slash intact and never reach auth_.check
    // here; each handler receives the secret, and the first two also auth_ itself.
    if (request.path == kPairingRequestPath) {
        co_return pairing_.handleRequest(request, secret_, now, auth_);
    }
    if (request.path == kPairingStatusPath) {
        co_return pairing_.handleStatus(request, secret_, now, auth_);
    }
    if (request.path == kBrowserPairingPath) {
        co_return co_await browserPairing_.handle(std::move(request), secret_);
    }
    RouteParts parts;
    const SignedRoute* route = signedRoutes().find(routeView(request.path), parts);
    // Authorised requires a known route, so route is non-null at the dispatch below. An unknown
    // route gets the same 401 as a bad signature.
    switch (auth_.check(request, secret_, now, route != nullptr)) {
        case RequestAuthenticator::Verdict::RateLimited:
            co_return http::Response::empty(429);
        case RequestAuthenticator::Verdict::Refused:
            co_return http::Response::empty(401);
        case RequestAuthenticator::Verdict::Authorised:
            break;
    }
    co_return co_await routes_.dispatch(*route, std::move(parts));
}

// Returns normally whether or not an agent was found, so callers must check for themselves. With
// the default 300 ms pause, 20 failed probes add 6 seconds of waiting, including a pause after the
// last one, plus the connection attempts.
asio::awaitable<void> PowerAgent::waitForBackgroundAgent() {
    asio::steady_timer pause(executor_);
    for (int round = 0; round < kProbeRounds; ++round) {
        if (co_await agentListening()) {
            co_return;
        }
        pause.expires_after(services_.probePause);
        co_await pause.async_wait(asio::use_awaitable);
    }
}

asio::awaitable<bool> PowerAgent::agentListening() {
    asio::ip::tcp::socket socket(executor_);
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), services_.port);
    // The tuple token turns a refused connection into an error code, and so into false, instead of
    // an exception. Any listener on the port counts, since nothing is exchanged.
    auto [ec] = co_await socket.async_connect(endpoint, asio::as_tuple(asio::use_awaitable));
    boost::system::error_code ignored;
    socket.close(ignored);
    co_return !ec;
}

}  // namespace tessaran::agent
