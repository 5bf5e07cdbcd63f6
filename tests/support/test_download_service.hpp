#pragma once

#include "app/core/http/http_message.hpp"
#include "support/test_https_service.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaran::test {

// An HTTPS service on 127.0.0.1 that streams one prepared answer to every GET: from memory or
// from a file on disk, with a stated length, chunked or delimited by the end of the connection,
// optionally stalling part way through the body (the connection is then held open until the
// service ends) or ending without the TLS close.
class TestDownloadService {
public:
    struct Reply {
        int status = 200;
        http::HeaderList headers;
        std::string body;
        // Streamed from disk instead of body when set.
        std::filesystem::path bodyFile;
        bool chunked = false;
        // The Content-Length to state instead of the true one (not with chunked).
        std::optional<std::uint64_t> statedLength;
        // Sends this many body bytes, then goes silent.
        std::optional<std::uint64_t> stallAfter;
        // No length and no chunks: the body ends where the connection does.
        bool closeDelimited = false;
        // Ends the connection without the TLS close, as a cut connection does.
        bool cutAtEnd = false;
    };

    TestDownloadService(boost::asio::io_context& io, const TlsIdentity& identity)
        : state_(std::make_shared<State>(io)) {
        tls_detail::listenOnLoopback(state_->context, state_->acceptor, identity);
        boost::asio::co_spawn(io, acceptLoop(state_), boost::asio::detached);
    }
    // Must run on the service's io_context thread, or after that thread has ended.
    ~TestDownloadService() { state_->stop(); }
    TestDownloadService(const TestDownloadService&) = delete;
    TestDownloadService& operator=(const TestDownloadService&) = delete;

    void reply(Reply reply) { state_->reply = std::move(reply); }

    unsigned short port() const { return state_->acceptor.local_endpoint().port(); }
    std::string url(const std::string& target, const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(port()) + target;
    }
    // The request line of every GET received, e.g. "GET /file.exe HTTP/1.1".
    const std::vector<std::string>& requests() const { return state_->requests; }

private:
    using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;
    static constexpr std::size_t kPiece = 256 * 1024;

    struct State {
        explicit State(boost::asio::io_context& io)
            : context(boost::asio::ssl::context::tls_server), acceptor(io) {}
        void stop() {
            boost::system::error_code ignored;
            acceptor.close(ignored);
            for (auto& stream : held) {
                stream->lowest_layer().close(ignored);
            }
        }

        boost::asio::ssl::context context;
        boost::asio::ip::tcp::acceptor acceptor;
        Reply reply;
        std::vector<std::string> requests;
        std::vector<std::shared_ptr<Stream>> held;
    };

    static std::string head(const Reply& reply, std::uint64_t size) {
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\n";
        for (const auto& [name, value] : reply.headers) {
            out += name + ": " + value + "\r\n";
        }
        if (reply.chunked) {
            out += "Transfer-Encoding: chunked\r\n";
        } else if (!reply.closeDelimited) {
            out += "Content-Length: " + std::to_string(reply.statedLength.value_or(size)) + "\r\n";
        }
        return out + "Connection: close\r\n\r\n";
    }

    static boost::asio::awaitable<void> acceptLoop(std::shared_ptr<State> state) {
        constexpr auto tuple = boost::asio::as_tuple(boost::asio::use_awaitable);
        for (;;) {
            auto [ec, socket] = co_await state->acceptor.async_accept(tuple);
            if (ec) {
                co_return;
            }
            boost::asio::co_spawn(state->acceptor.get_executor(), session(state, std::move(socket)),
                                  boost::asio::detached);
        }
    }

    static boost::asio::awaitable<void> session(std::shared_ptr<State> state,
                                                boost::asio::ip::tcp::socket socket) {
        namespace asio = boost::asio;
        constexpr auto tuple = asio::as_tuple(asio::use_awaitable);
        auto stream = std::make_shared<Stream>(std::move(socket), state->context);
        auto [handshakeError] =
            co_await stream->async_handshake(asio::ssl::stream_base::server, tuple);
        if (handshakeError) {
            co_return;
        }
        std::string request;
        auto [readError, headSize] = co_await asio::async_read_until(
            *stream, asio::dynamic_buffer(request), "\r\n\r\n", tuple);
        if (readError) {
            co_return;
        }
        state->requests.push_back(request.substr(0, request.find("\r\n")));

        const Reply reply = state->reply;
        std::ifstream file;
        std::uint64_t size = reply.body.size();
        if (!reply.bodyFile.empty()) {
            file.open(reply.bodyFile, std::ios::binary);
            size = std::filesystem::file_size(reply.bodyFile);
        }
        const std::uint64_t toSend = std::min(size, reply.stallAfter.value_or(size));
        std::string out = head(reply, size);
        std::vector<char> piece(kPiece);
        std::uint64_t sent = 0;
        bool failed = false;
        while (sent < toSend && !failed) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, toSend - sent));
            if (file.is_open()) {
                file.read(piece.data(), static_cast<std::streamsize>(n));
            } else {
                std::copy_n(reply.body.data() + sent, n, piece.data());
            }
            if (reply.chunked) {
                char length[32];
                const int written = std::snprintf(length, sizeof length, "%zx\r\n", n);
                out.append(length, static_cast<std::size_t>(written));
            }
            out.append(piece.data(), n);
            if (reply.chunked) {
                out += "\r\n";
            }
            sent += n;
            auto [writeError, writeSize] =
                co_await asio::async_write(*stream, asio::buffer(out), tuple);
            failed = static_cast<bool>(writeError);
            out.clear();
        }
        if (failed) {
            co_return;
        }
        if (reply.stallAfter && *reply.stallAfter < size) {
            if (!out.empty()) {
                co_await asio::async_write(*stream, asio::buffer(out), tuple);
            }
            state->held.push_back(stream);
            co_return;
        }
        if (reply.chunked) {
            out += "0\r\n\r\n";
        }
        co_await asio::async_write(*stream, asio::buffer(out), tuple);
        if (!reply.cutAtEnd) {
            co_await stream->async_shutdown(tuple);
        }
        boost::system::error_code ignored;
        stream->lowest_layer().close(ignored);
    }

    std::shared_ptr<State> state_;
};

}  // namespace tessaran::test
