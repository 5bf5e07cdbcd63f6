#pragma once

#include "tools/tessaran_service/relay_hub.hpp"
#include "tools/tessaran_service/service_api.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace tessaran::service {

using TlsStream = boost::asio::ssl::stream<boost::beast::tcp_stream>;
using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;
using LogLine = std::function<void(const std::string&)>;

// One admitted relay WebSocket: it answers the upgrade with the relay subprotocol, joins the hub,
// passes the text frames it reads to the hub, and writes what the hub sends it, in order.
class RelayConnection : public RelayLink {
public:
    explicit RelayConnection(TlsStream stream);

    void send(std::string text) override;
    void close() override;

    // Completes the upgrade and serves the connection until either side ends it.
    static boost::asio::awaitable<void> serve(std::shared_ptr<RelayConnection> self,
                                              UpgradeRequest upgrade, RelayAdmission admission,
                                              std::shared_ptr<RelayHub> hub, LogLine log);

private:
    static boost::asio::awaitable<void> writeLoop(std::shared_ptr<RelayConnection> self);

    boost::beast::websocket::stream<TlsStream> socket_;
    boost::asio::steady_timer wake_;
    std::deque<std::string> queue_;
    std::size_t queuedBytes_ = 0;
    bool closed_ = false;
};

}  // namespace tessaran::service
