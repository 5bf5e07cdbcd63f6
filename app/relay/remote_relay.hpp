#pragma once

#include "app/core/http/websocket_client.hpp"
#include "app/store/config_store.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tessaran::relay {

inline constexpr const char* kRelaySubprotocol = "quillarno.web.v1";
inline constexpr const char* kRelayConnectedLog = "Remote relay connected";

struct RemoteRelayServices {
    const agent::ConfigStore& config;
    // The PC's admin key (read or created once, then kept for the life of the process).
    std::function<boost::asio::awaitable<std::string>()> adminKey;
    // Asks the account service for the capability that opens the relay connection; takes the
    // relay id, the admin key and the relay address to vet.
    std::function<boost::asio::awaitable<std::string>(std::string, std::string, std::string)>
        agentCapability;
    // The service base URL that relay addresses must belong to.
    std::function<std::string()> serviceBaseUrl;
    // Where relayed requests are forwarded on the loopback address.
    unsigned short localPort = 47821;
    std::chrono::milliseconds refreshInterval{25'000};
    std::chrono::milliseconds connectLimit{12'000};
    std::chrono::milliseconds localConnectLimit{5'000};
    http::WebSocketOptions webSocket{};
};

// The agent's side of remote control: while a relay address is configured it keeps one
// WebSocket open to the relay service, opens each sealed request that arrives on it, forwards it
// unchanged to the local API and sends the answer back signed and sealed. Every failure ends
// quietly; the periodic refresh tries again.
class RemoteRelay {
public:
    RemoteRelay(boost::asio::any_io_executor executor, RemoteRelayServices services);
    ~RemoteRelay();
    RemoteRelay(const RemoteRelay&) = delete;
    RemoteRelay& operator=(const RemoteRelay&) = delete;

    // One refresh at once, then one every refresh interval for the life of the object. A second
    // call does nothing.
    void startWatcher(std::string secret);
    // The same watcher without a timer of its own: one refresh at once, then one at each tick().
    // For a process that already wakes up periodically, so the relay wakes it no further. A
    // second call, or one after startWatcher, does nothing.
    void startWatcherOnTicks(std::string secret);
    // One refresh of a watcher started on ticks, without waiting for it; nothing otherwise.
    void tick();
    // tick() as a callable that does nothing once this object is gone.
    std::function<void()> ticker() const;

    // Brings the connection in line with the stored relay address. Never throws.
    boost::asio::awaitable<void> refresh(std::string secret);

    // True while a relay connection is current.
    bool connected() const;

    // Stops the watcher and closes the connection without waiting.
    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tessaran::relay
