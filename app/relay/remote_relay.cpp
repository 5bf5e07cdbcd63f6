#include "app/relay/remote_relay.hpp"

#include "app/account/relay_id.hpp"
#include "app/account/service_endpoint.hpp"
#include "app/core/http/http_client.hpp"
#include "app/core/request_signing.hpp"
#include "app/core/text.hpp"
#include "app/relay/relay_address.hpp"
#include "app/relay/relay_messages.hpp"
#include "app/store/agent_log.hpp"
#include "app/store/pairing_settings.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>

namespace tessaran::relay {

namespace asio = boost::asio;

namespace {

// The local API may take as long as an action needs; only the connection is time-limited.
constexpr std::chrono::hours kNoAnswerLimit{24};
// Bodies beyond this cannot be relayed anyway (450,000 characters take at most 1,350,000
// bytes); reading stops here so a runaway answer cannot exhaust memory.
constexpr std::size_t kLocalBodyReadLimit = 32 * 1024 * 1024;

struct LocalAnswer {
    int status = 0;
    std::string body;
};

// Sends the relayed request to the local API exactly as a phone on the network would. Nothing
// when the API cannot be reached, fails while answering or answers with text that is not UTF-8.
asio::awaitable<std::optional<LocalAnswer>> askLocalApi(RelayRequest request, unsigned short port,
                                                        std::chrono::milliseconds connectLimit) {
    http::ClientRequest local;
    local.method = "POST";
    local.target = "/" + request.action;
    local.headers = signing::signedHeaders(request.timestamp, request.nonce, request.signature);
    http::ClientLimits limits;
    limits.connectTimeout = connectLimit;
    limits.totalTimeout = kNoAnswerLimit;
    limits.bodyLimit = kLocalBodyReadLimit;
    try {
        auto response = co_await http::fetch("127.0.0.1", port, std::move(local), limits);
        if (!text::isValidUtf8(response.body)) {
            co_return std::nullopt;
        }
        co_return LocalAnswer{response.status, std::move(response.body)};
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// One relayed frame: checked, forwarded, answered on the connection it came from. Frames that
// fail a check get no answer at all, so a prober learns nothing.
asio::awaitable<void> serveRelayedFrame(std::string secret,
                                        std::shared_ptr<http::WebSocketClient> connection,
                                        http::WebSocketFrame frame, unsigned short port,
                                        std::chrono::milliseconds connectLimit) {
    try {
        auto request = openRelayRequest(secret, RelayFrame{frame.isText, std::move(frame.data)});
        if (!request) {
            co_return;
        }
        auto answer = co_await askLocalApi(*request, port, connectLimit);
        if (!answer) {
            co_return;
        }
        if (text::utf16Length(answer->body) > kMaxRelayedBodyLength) {
            answer = LocalAnswer{kRemoteTooLargeStatus, kRemoteTooLargeBody};
        }
        co_await connection->write(
            sealRelayResponse(secret, request->nonce, answer->status, answer->body));
    } catch (const std::exception&) {
        // A connection that closed meanwhile: the controller sees its own time-out.
    }
}

}  // namespace

struct RemoteRelay::State : std::enable_shared_from_this<State> {
    State(asio::any_io_executor executor, RemoteRelayServices services)
        : executor(executor), services(std::move(services)), timer(executor) {}

    asio::any_io_executor executor;
    RemoteRelayServices services;
    asio::steady_timer timer;
    bool watcherStarted = false;
    // The secret of a watcher driven by tick(); nothing for one on its own timer.
    std::optional<std::string> tickSecret;
    bool stopped = false;
    std::shared_ptr<http::WebSocketClient> current;
    // The last address acted on, trimmed; nothing before the first refresh.
    std::optional<std::string> currentAddress;
    std::optional<std::string> adminKey;
    // The attempt that is connecting now, 0 when none.
    std::uint64_t attempts = 0;
    std::uint64_t connectingAttempt = 0;

    asio::awaitable<void> closeCurrent() {
        if (auto connection = std::exchange(current, nullptr)) {
            co_await connection->close();
        }
    }

    std::string storedAddress() const {
        const Json settings = agent::readPairingSettings(services.config);
        const auto found = settings.find("remoteRelayUrl");
        if (found == settings.end() || found->is_null()) {
            return {};
        }
        // Another type is no address at all: the check below refuses it.
        return found->is_string() ? found->get<std::string>() : std::string("\x01");
    }

    asio::awaitable<void> refresh(std::string secret) {
        auto self = shared_from_this();
        if (stopped) {
            co_return;
        }
        std::string address = storedAddress();
        if (!isValidRemoteRelayUrl(address, services.serviceBaseUrl())) {
            co_return;
        }
        address = text::trim(address);
        if (address.empty()) {
            currentAddress = std::string();
            co_await closeCurrent();
            co_return;
        }
        if (currentAddress == address && (current || connectingAttempt != 0)) {
            // Connected, or an attempt for this address is still under way.
            co_return;
        }
        co_await closeCurrent();
        currentAddress = address;
        const std::uint64_t attempt = ++attempts;
        connectingAttempt = attempt;
        try {
            co_await connect(secret, address);
        } catch (const std::exception&) {
            // Quiet: the next tick tries again.
        }
        if (connectingAttempt == attempt) {
            connectingAttempt = 0;
        }
    }

    asio::awaitable<void> connect(std::string secret, std::string address) {
        const auto target = relayConnectionAddress(address);
        const auto parsed = target ? account::parseServiceUrl(*target) : std::nullopt;
        if (!parsed || parsed->host.empty()) {
            co_return;
        }
        const std::string relayId = account::relayIdFor(secret);
        if (!adminKey) {
            std::string key = co_await services.adminKey();
            adminKey = std::move(key);
        }
        const std::string capability =
            co_await services.agentCapability(relayId, *adminKey, address);
        if (stopped || currentAddress != address) {
            co_return;
        }
        auto connection = std::make_shared<http::WebSocketClient>(executor, services.webSocket);
        std::vector<std::string> subprotocols{kRelaySubprotocol, "session." + capability};
        http::HeaderList headers{{"x-quillarno-relay", relayId}, {"x-quillarno-role", "agent"}};
        co_await connection->connect(parsed->host, static_cast<unsigned short>(parsed->port),
                                     "/connect", std::move(subprotocols), std::move(headers),
                                     services.connectLimit);
        if (stopped || currentAddress != address || current) {
            // The address changed (or another attempt won) while this one was connecting.
            co_await connection->close();
            co_return;
        }
        current = connection;
        asio::co_spawn(executor, listen(secret, connection), asio::detached);
        try {
            co_await agent::appendLog(services.config, "INFO", kRelayConnectedLog);
        } catch (const std::exception&) {
        }
    }

    asio::awaitable<void> listen(std::string secret,
                                 std::shared_ptr<http::WebSocketClient> connection) {
        auto self = shared_from_this();
        while (true) {
            std::optional<http::WebSocketFrame> frame;
            try {
                frame = co_await connection->read();
            } catch (const std::exception&) {
            }
            if (!frame) {
                break;
            }
            // Served concurrently: a slow action never holds back later frames.
            asio::co_spawn(executor,
                           serveRelayedFrame(secret, connection, std::move(*frame),
                                             services.localPort, services.localConnectLimit),
                           asio::detached);
        }
        if (current == connection) {
            current.reset();
        }
    }

    asio::awaitable<void> watch(std::string secret) {
        auto self = shared_from_this();
        while (!stopped) {
            asio::co_spawn(executor, refresh(secret), asio::detached);
            timer.expires_after(services.refreshInterval);
            co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        }
    }
};

RemoteRelay::RemoteRelay(asio::any_io_executor executor, RemoteRelayServices services)
    : state_(std::make_shared<State>(executor, std::move(services))) {}

RemoteRelay::~RemoteRelay() {
    stop();
}

void RemoteRelay::startWatcher(std::string secret) {
    if (state_->watcherStarted || state_->stopped) {
        return;
    }
    state_->watcherStarted = true;
    asio::co_spawn(state_->executor, state_->watch(std::move(secret)), asio::detached);
}

void RemoteRelay::startWatcherOnTicks(std::string secret) {
    if (state_->watcherStarted || state_->stopped) {
        return;
    }
    state_->watcherStarted = true;
    state_->tickSecret = std::move(secret);
    tick();
}

void RemoteRelay::tick() {
    ticker()();
}

std::function<void()> RemoteRelay::ticker() const {
    return [weak = std::weak_ptr<State>(state_)] {
        if (auto state = weak.lock(); state && state->tickSecret && !state->stopped) {
            asio::co_spawn(state->executor, state->refresh(*state->tickSecret), asio::detached);
        }
    };
}

asio::awaitable<void> RemoteRelay::refresh(std::string secret) {
    co_await state_->refresh(std::move(secret));
}

bool RemoteRelay::connected() const {
    return state_->current != nullptr;
}

void RemoteRelay::stop() {
    state_->stopped = true;
    state_->timer.cancel();
    if (auto connection = std::exchange(state_->current, nullptr)) {
        asio::co_spawn(
            state_->executor,
            [connection]() -> asio::awaitable<void> { co_await connection->close(); },
            asio::detached);
    }
}

}  // namespace tessaran::relay
