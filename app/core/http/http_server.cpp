#include "app/core/http/http_server.hpp"

#include "app/platform/socket_options.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <optional>

namespace tessaran::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::chrono::milliseconds kAcceptRetryPause{250};
}  // namespace

struct Server::State : std::enable_shared_from_this<Server::State> {
    State(asio::any_io_executor ex, Options opts, Handler h)
        : executor(std::move(ex)),
          acceptor(executor),
          options(std::move(opts)),
          handler(std::move(h)) {}

    asio::any_io_executor executor;
    tcp::acceptor acceptor;
    Options options;
    Handler handler;
    std::size_t inFlight = 0;
    bool stopped = false;

    asio::awaitable<void> acceptLoop();
    asio::awaitable<void> session(tcp::socket socket);
    asio::awaitable<Response> dispatch(Request request);
};

namespace {

std::string peerOf(const tcp::socket& socket) {
    boost::system::error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    if (ec) {
        return "unknown";
    }
    auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return address.to_string();
}

Request toRequest(const bhttp::request_parser<bhttp::empty_body>& parser, std::string peer) {
    const auto& message = parser.get();
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    const auto query = request.target.find('?');
    request.path = request.target.substr(0, query);
    for (const auto& field : message) {
        std::string name(field.name_string());
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        request.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    if (auto length = parser.content_length()) {
        request.contentLength = *length;
    }
    request.peer = std::move(peer);
    return request;
}

bhttp::response<bhttp::string_body> toBeast(Response& response, bool keepAlive) {
    bhttp::response<bhttp::string_body> out;
    out.version(11);
    out.result(static_cast<unsigned>(response.status));
    if (!response.contentType.empty()) {
        out.set(bhttp::field::content_type, response.contentType);
    }
    for (auto& [name, value] : response.headers) {
        out.set(name, value);
    }
    out.body() = std::move(response.body);
    out.keep_alive(keepAlive);
    out.prepare_payload();
    return out;
}

// Closes a connection once its current deadline has passed. Every read and write moves the
// deadline without touching the kernel timer, which is re-armed only when it fires early: a busy
// keep-alive connection costs no timer system calls per request.
struct Connection {
    explicit Connection(tcp::socket s) : socket(std::move(s)), timer(socket.get_executor()) {}

    void allow(std::chrono::milliseconds time) {
        deadline = std::chrono::steady_clock::now() + time;
    }
    void finish() {
        finished = true;
        timer.cancel();
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_send, ignored);
        socket.close(ignored);
    }

    tcp::socket socket;
    asio::steady_timer timer;
    std::chrono::steady_clock::time_point deadline;
    bool finished = false;
};

asio::awaitable<void> watch(std::shared_ptr<Connection> connection) {
    while (!connection->finished) {
        connection->timer.expires_at(connection->deadline);
        co_await connection->timer.async_wait(kTuple);
        if (!connection->finished && std::chrono::steady_clock::now() >= connection->deadline) {
            connection->finish();
        }
    }
}

}  // namespace

asio::awaitable<Response> Server::State::dispatch(Request request) {
    try {
        co_return co_await handler(std::move(request));
    } catch (...) {
        // An error escaping a handler never reaches the peer: it becomes an empty 400.
        co_return Response::empty(400);
    }
}

asio::awaitable<void> Server::State::session(tcp::socket socket) {
    auto self = shared_from_this();
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const std::string peer = peerOf(socket);
    auto connection = std::make_shared<Connection>(std::move(socket));
    auto& stream = connection->socket;
    connection->allow(options.idleTimeout);
    asio::co_spawn(executor, watch(connection), asio::detached);
    beast::flat_buffer buffer;

    for (;;) {
        connection->allow(options.idleTimeout);
        bhttp::request_parser<bhttp::empty_body> headerParser;
        headerParser.header_limit(static_cast<std::uint32_t>(options.headerLimit));
        auto [readError, readBytes] =
            co_await bhttp::async_read_header(stream, buffer, headerParser, kTuple);
        if (readError) {
            const auto& httpErrors = bhttp::make_error_code(bhttp::error::end_of_stream).category();
            if (readError.category() == httpErrors && readError != bhttp::error::end_of_stream &&
                readError != bhttp::error::partial_message) {
                // Malformed or oversized head: answer once and drop the connection.
                Response bad = Response::empty(readError == bhttp::error::header_limit ? 431 : 400);
                auto message = toBeast(bad, false);
                connection->allow(options.writeTimeout);
                co_await bhttp::async_write(stream, message, kTuple);
            }
            break;
        }

        Request request = toRequest(headerParser, peer);
        const bool declaresBody = headerParser.chunked() || request.contentLength.value_or(0) > 0;
        const std::size_t limit = options.bodyLimit ? options.bodyLimit(request.path) : 0;
        bool keepAlive = headerParser.get().keep_alive();
        std::optional<Response> early;

        if (declaresBody) {
            if (limit == 0) {
                early = Response::empty(413);
                keepAlive = false;
            } else if (headerParser.chunked() || *request.contentLength > limit) {
                request.bodyAccepted = false;
                keepAlive = false;
            } else {
                bhttp::request_parser<bhttp::string_body> bodyParser(std::move(headerParser));
                bodyParser.body_limit(limit);
                auto [bodyError, bodyBytes] =
                    co_await bhttp::async_read(stream, buffer, bodyParser, kTuple);
                if (bodyError) {
                    break;
                }
                request.body = std::move(bodyParser.get().body());
            }
        }

        Response response;
        bool counted = false;
        if (early) {
            response = std::move(*early);
        } else if (inFlight >= options.maxInFlight) {
            response = Response::empty(503);
        } else {
            ++inFlight;
            counted = true;
            response = co_await dispatch(std::move(request));
        }
        auto afterSent = std::move(response.afterSent);

        auto message = toBeast(response, keepAlive);
        connection->allow(options.writeTimeout);
        auto [writeError, written] = co_await bhttp::async_write(stream, message, kTuple);
        if (afterSent) {
            try {
                co_await afterSent();
            } catch (...) {
                // The answer is already out; nothing is left to report to.
            }
        }
        if (counted) {
            --inFlight;
        }
        if (writeError || !keepAlive) {
            break;
        }
    }
    connection->finish();
}

asio::awaitable<void> Server::State::acceptLoop() {
    auto self = shared_from_this();
    asio::steady_timer pause(executor);
    while (!stopped) {
        auto [ec, socket] = co_await acceptor.async_accept(kTuple);
        if (ec == asio::error::operation_aborted || stopped) {
            break;
        }
        if (ec) {
            // Running out of descriptors and similar conditions pass; keep serving.
            pause.expires_after(kAcceptRetryPause);
            co_await pause.async_wait(kTuple);
            continue;
        }
        asio::co_spawn(executor, session(std::move(socket)), asio::detached);
    }
}

Server::Server(asio::any_io_executor executor, Options options, Handler handler)
    : state_(std::make_shared<State>(std::move(executor), std::move(options), std::move(handler))) {
}

Server::~Server() {
    stop();
}

boost::system::error_code Server::listen(const std::string& address, unsigned short port) {
    boost::system::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address(address, ec), port);
    if (ec) {
        return ec;
    }
    auto& acceptor = state_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        ec = platform::makeListenerExclusive(acceptor.native_handle());
    }
    if (!ec) {
        acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
    }
    return ec;
}

unsigned short Server::port() const {
    boost::system::error_code ec;
    return state_->acceptor.local_endpoint(ec).port();
}

void Server::start() {
    asio::co_spawn(state_->executor, state_->acceptLoop(), asio::detached);
}

void Server::stop() {
    state_->stopped = true;
    boost::system::error_code ignored;
    state_->acceptor.close(ignored);
}

std::size_t Server::inFlight() const {
    return state_->inFlight;
}

}  // namespace tessaran::http
