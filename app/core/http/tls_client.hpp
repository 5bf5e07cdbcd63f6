#pragma once

// TLS client pieces shared by the HTTPS and WebSocket clients.

#include "app/core/http/http_client.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <openssl/ssl.h>

#include <chrono>
#include <string>
#include <vector>

namespace tessaran::http::tls {

// The process-wide client context: TLS 1.2 or later, peers verified against the system's roots
// (plus the development CA file when set). Throws ClientError Connect when it cannot be built.
boost::asio::ssl::context& clientContext();

// Sets SNI and the name (or IP address) the peer's certificate must carry. Throws ClientError
// Connect for an empty or unusable host.
void expectPeer(SSL* session, const std::string& host);

// "host[:port]" for Host headers and messages; the port is left out when it is 443.
std::string authority(const std::string& host, unsigned short port);

// Not reaching the peer within the connect limit is a connection failure like a refused one:
// name lookup, TCP connection and TLS handshake never throw ClientError Timeout, which is kept
// for an answer that does not come in time.

// Name lookup bounded by the given time (an address is taken as it is); failures throw
// ClientError Connect.
boost::asio::awaitable<std::vector<boost::asio::ip::tcp::endpoint>> resolve(
    std::string host, unsigned short port, std::chrono::milliseconds timeout);

// Throws ClientError for a failed TLS handshake: Tls, naming a refused certificate when the
// verification failed, or Connect when it did not finish in time.
[[noreturn]] void failHandshake(const boost::system::error_code& ec, SSL* session,
                                const std::string& where);

// Name lookup and TCP connection (no delay) to host by the deadline. Throws ClientError Connect.
boost::asio::awaitable<void> connectTransport(boost::beast::tcp_stream& transport, std::string host,
                                              unsigned short port,
                                              std::chrono::steady_clock::time_point deadline);

using Stream = boost::asio::ssl::stream<boost::beast::tcp_stream>;

// Name lookup, TCP connection (no delay) and a verified handshake with host, all within the
// timeout. Throws ClientError Connect or Tls; closing the stream closes the connection.
boost::asio::awaitable<Stream> connect(std::string host, unsigned short port,
                                       std::chrono::milliseconds timeout);

// Throws ClientError Connect for a step of making the connection, timed out or failed.
[[noreturn]] void failConnecting(const boost::system::error_code& ec, const std::string& what);

}  // namespace tessaran::http::tls
