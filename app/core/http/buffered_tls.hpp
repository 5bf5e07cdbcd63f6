#pragma once

// A verified TLS client connection for bulk transfers. OpenSSL works on memory buffers and the
// socket is read in large pieces, so one wake-up of the event loop brings many TLS records,
// where a TLS stream layered on the socket reads one record (at most 16 KiB) per operation.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/system/error_code.hpp>

#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaran::http::tls {

class BufferedConnection {
public:
    // Name lookup, TCP connection (no delay) and a verified handshake with host, all within the
    // timeout. Throws ClientError Connect, Tls or Timeout, as connect() does.
    static boost::asio::awaitable<BufferedConnection> open(std::string host, unsigned short port,
                                                           std::chrono::milliseconds timeout);

    BufferedConnection(BufferedConnection&&) noexcept = default;
    BufferedConnection& operator=(BufferedConnection&&) noexcept = default;

    // The deadline of the operations that follow (beast::error::timeout when it passes).
    void expiresAfter(std::chrono::steady_clock::duration limit);

    // Sends all of data.
    boost::asio::awaitable<boost::system::error_code> write(std::string_view data);

    // Up to out.size() bytes of plain text; 0 bytes without an error after the peer's TLS close.
    // A connection that ends without that close gives ssl::error::stream_truncated.
    boost::asio::awaitable<std::pair<boost::system::error_code, std::size_t>> readSome(
        std::span<char> out);

    void close();

private:
    struct SslFree {
        void operator()(SSL* session) const { SSL_free(session); }
    };

    explicit BufferedConnection(boost::beast::tcp_stream transport);

    // The error behind a failed OpenSSL call whose SSL_get_error() was `reason`.
    static boost::system::error_code sslError(int reason);
    boost::asio::awaitable<boost::system::error_code> handshake();
    // Sends what OpenSSL has written so far.
    boost::asio::awaitable<boost::system::error_code> flush();
    // Reads what the socket has (up to one piece) and hands it to OpenSSL.
    boost::asio::awaitable<boost::system::error_code> fill();

    boost::beast::tcp_stream transport_;
    std::unique_ptr<SSL, SslFree> session_;
    BIO* incoming_ = nullptr;  // owned by session_
    BIO* outgoing_ = nullptr;  // owned by session_
    std::vector<char> piece_;
};

}  // namespace tessaran::http::tls
