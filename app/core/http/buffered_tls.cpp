/*
 * Runs a TLS client session over two memory buffers and moves the encrypted bytes between them and
 * the socket itself. flush() sends what OpenSSL has written and fill() hands it what the socket
 * received; handshake(), write() and readSome() call OpenSSL and then the transfer it needs. Both
 * transfers go through the one buffer piece_, so only one operation may run on a connection at a
 * time, and a read may not overlap a write.
 */
#include "app/core/http/buffered_tls.hpp"
#include "app/core/await_tuple.hpp"

#include "app/core/http/tls_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <openssl/err.h>

#include <algorithm>
#include <climits>

namespace tessaran::http::tls {

namespace asio = boost::asio;
namespace beast = boost::beast;
using boost::system::error_code;

namespace {

// How much one socket read may bring: sixteen full TLS records.
constexpr std::size_t kPiece = 256 * 1024;

using ReadResult = std::pair<error_code, std::size_t>;

}  // namespace

BufferedConnection::BufferedConnection(beast::tcp_stream transport)
    : transport_(std::move(transport)),
      session_(SSL_new(clientContext().native_handle())),
      piece_(kPiece) {
    if (!session_) {
        throw ClientError(ClientError::Kind::Connect, "A TLS session could not be created.");
    }
    incoming_ = BIO_new(BIO_s_mem());
    outgoing_ = BIO_new(BIO_s_mem());
    if (incoming_ == nullptr || outgoing_ == nullptr) {
        // The session does not own the buffers yet, so they are freed by hand; BIO_free accepts a
        // null pointer. After SSL_set_bio below, the session frees both.
        BIO_free(incoming_);
        BIO_free(outgoing_);
        throw ClientError(ClientError::Kind::Connect, "A TLS session could not be created.");
    }
    // An empty input buffer means "wait for the socket", not the end of the stream.
    BIO_set_mem_eof_return(incoming_, -1);
    SSL_set_bio(session_.get(), incoming_, outgoing_);
    SSL_set_connect_state(session_.get());
}

asio::awaitable<BufferedConnection> BufferedConnection::open(std::string host, unsigned short port,
                                                             std::chrono::milliseconds timeout) {
    const std::string where = authority(host, port);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto executor = co_await asio::this_coro::executor;
    BufferedConnection connection(beast::tcp_stream{executor});
    expectPeer(connection.session_.get(), host);
    co_await connectTransport(connection.transport_, host, port, deadline);
    // The same point in time that limited connecting: with a timeout of 10 s and 4 s already
    // spent, the handshake has 6 s left.
    connection.transport_.expires_at(deadline);
    const error_code handshakeError = co_await connection.handshake();
    if (handshakeError) {
        failHandshake(handshakeError, connection.session_.get(), where);
    }
    // Otherwise the handshake's deadline would also cut off later reads and writes.
    connection.transport_.expires_never();
    // The SSL object and its two buffers stay in place on the heap during the move, so the copied
    // incoming_ and outgoing_ pointers still match the session.
    co_return connection;
}

void BufferedConnection::expiresAfter(std::chrono::steady_clock::duration limit) {
    transport_.expires_after(limit);
}

error_code BufferedConnection::sslError(int reason) {
    if (reason == SSL_ERROR_SSL) {
        if (const unsigned long code = ERR_get_error(); code != 0) {
            // The earliest queued error has been taken as the cause; the rest are dropped so that
            // no later call on this thread picks them up.
            ERR_clear_error();
            return {static_cast<int>(code), asio::error::get_ssl_category()};
        }
    }
    return asio::ssl::error::unexpected_result;
}

asio::awaitable<error_code> BufferedConnection::handshake() {
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, so a leftover entry could turn a
        // plain wish for more input into a failure. For the same reason nothing may suspend
        // between the OpenSSL call and SSL_get_error.
        ERR_clear_error();
        const int result = SSL_do_handshake(session_.get());
        const int reason = result == 1 ? SSL_ERROR_NONE : SSL_get_error(session_.get(), result);
        if (reason != SSL_ERROR_NONE && reason != SSL_ERROR_WANT_READ &&
            reason != SSL_ERROR_WANT_WRITE) {
            // Taken before flush() suspends, since other work on this thread could change the
            // error queue meanwhile.
            const error_code failure = sslError(reason);
            co_await flush();  // the alert that tells the server why, if it can be sent
            co_return failure;
        }
        // Sending comes before reading: the first round only produces the client's hello, and the
        // server answers once it has that. A finished handshake is flushed too, as its last
        // message may still be in outgoing_.
        const error_code flushed = co_await flush();
        if (flushed || result == 1) {
            co_return flushed;
        }
        if (reason == SSL_ERROR_WANT_READ) {
            const error_code filled = co_await fill();
            if (filled) {
                co_return filled;
            }
        }
    }
}

asio::awaitable<error_code> BufferedConnection::flush() {
    while (BIO_ctrl_pending(outgoing_) > 0) {
        const int taken = BIO_read(outgoing_, piece_.data(), static_cast<int>(piece_.size()));
        if (taken <= 0) {
            break;
        }
        // The whole piece is sent before piece_ is used again: 600 KiB waiting goes out as 256,
        // 256 and 88 KiB.
        auto [ec, written] = co_await asio::async_write(
            transport_, asio::buffer(piece_.data(), static_cast<std::size_t>(taken)), kTuple);
        if (ec) {
            co_return ec;
        }
    }
    co_return error_code{};
}

asio::awaitable<error_code> BufferedConnection::fill() {
    auto [ec, received] = co_await transport_.async_read_some(asio::buffer(piece_), kTuple);
    if (ec) {
        co_return ec;
    }
    // A memory buffer takes everything; it only fails when memory runs out.
    if (BIO_write(incoming_, piece_.data(), static_cast<int>(received)) !=
        static_cast<int>(received)) {
        co_return std::make_error_code(std::errc::not_enough_memory);
    }
    co_return error_code{};
}

asio::awaitable<error_code> BufferedConnection::write(std::string_view data) {
    if (data.size() > static_cast<std::size_t>(INT_MAX)) {
        co_return std::make_error_code(std::errc::message_size);
    }
    ERR_clear_error();
    // The output goes to memory, so this does not wait for the socket; the encrypted copy of data
    // is held there until flush() has sent it.
    const int result = SSL_write(session_.get(), data.data(), static_cast<int>(data.size()));
    if (result <= 0) {
        co_return sslError(SSL_get_error(session_.get(), result));
    }
    co_return co_await flush();
}

asio::awaitable<ReadResult> BufferedConnection::readSome(std::span<char> out) {
    // Zero bytes without an error stands for the end of the stream, so an empty out needs an error
    // of its own.
    if (out.empty()) {
        co_return std::make_pair(std::make_error_code(std::errc::invalid_argument), std::size_t{0});
    }
    const int wanted = static_cast<int>(std::min<std::size_t>(out.size(), INT_MAX));
    for (;;) {
        ERR_clear_error();
        // Tried before the socket, because one fill() may have brought many records that can be
        // read without waiting.
        const int result = SSL_read(session_.get(), out.data(), wanted);
        if (result > 0) {
            co_return std::make_pair(error_code{}, static_cast<std::size_t>(result));
        }
        const int reason = SSL_get_error(session_.get(), result);
        if (reason == SSL_ERROR_ZERO_RETURN) {
            co_return std::make_pair(error_code{}, std::size_t{0});
        }
        if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) {
            co_return std::make_pair(sslError(reason), std::size_t{0});
        }
        // Messages after the handshake (a key update, say) may want an answer.
        const error_code flushed = co_await flush();
        if (flushed) {
            co_return std::make_pair(flushed, std::size_t{0});
        }
        if (reason == SSL_ERROR_WANT_READ) {
            error_code filled = co_await fill();
            if (filled == asio::error::eof) {
                // The socket ended without a TLS close, so a transfer cut short is not taken for a
                // complete one.
                filled = asio::ssl::error::stream_truncated;
            }
            if (filled) {
                co_return std::make_pair(filled, std::size_t{0});
            }
        }
    }
}

void BufferedConnection::close() {
    error_code ignored;
    // Ends TCP in both directions without sending a TLS close. The error is ignored because the
    // peer may already be gone.
    transport_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    transport_.close();
}

}  // namespace tessaran::http::tls
