/*
 * Accepts TCP connections and serves HTTP/1.1 requests on each, one after another, through a
 * single handler. The accept loop starts a detached session per socket; a session reads a head,
 * decides whether the body may be read, dispatches the request, writes the answer, runs any
 * follow-up work and then waits for the next head. Accept loop and sessions share one State, which
 * holds the connection table and the count of requests in flight. The owner calls listen, then
 * start, and finally stop.
 */
#include "app/core/http/http_server.hpp"
#include "app/core/await_tuple.hpp"

#include "app/core/http/connection_table.hpp"
#include "app/core/http/request_framing.hpp"
#include "app/core/http/server_connection.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <iterator>
#include <optional>
#include <tuple>

namespace tessaran::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {
// Keeps an accept error that persists from turning the loop into a busy spin.
constexpr std::chrono::milliseconds kAcceptRetryPause{250};
constexpr std::size_t kReadChunk = 65536;
}  // namespace

// Owned jointly by the Server and its running coroutines, which take a shared pointer first, so
// sessions can finish after the Server is gone. It must therefore be created through make_shared.
struct Server::State : std::enable_shared_from_this<Server::State> {
    // The acceptor and the connection table are built from the members, as the arguments have been
    // moved from by then. This relies on executor and options being declared before them.
    State(asio::any_io_executor ex, Options opts, Handler h)
        : executor(std::move(ex)),
          acceptor(executor),
          options(std::move(opts)),
          handler(std::move(h)),
          connections(options.connectionsPerPeer, options.mostConnections) {}

    asio::any_io_executor executor;
    tcp::acceptor acceptor;
    Options options;
    Handler handler;
    ConnectionTable connections;
    // Plain fields without a lock, so the executor must not run the coroutines in parallel.
    std::size_t inFlight = 0;
    bool stopped = false;

    asio::awaitable<void> acceptLoop();
    asio::awaitable<void> session(tcp::socket socket);
    asio::awaitable<Response> dispatch(Request request);
};

namespace {

// Gives "unknown" when the socket no longer has a remote end, for instance because the client has
// already gone.
std::string peerOf(const tcp::socket& socket) {
    boost::system::error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    if (ec) {
        return "unknown";
    }
    auto address = endpoint.address();
    // An IPv4 client on an IPv6 listener shows up as a mapped address. Unmapping it gives that
    // client the same text on either kind of listener.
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
    // Without a question mark find gives npos and substr keeps the whole target. For "/a?b=1" the
    // path is "/a".
    request.path = request.target.substr(0, query);
    request.headers.reserve(
        static_cast<std::size_t>(std::distance(message.begin(), message.end())));
    for (const auto& field : message) {
        std::string name(field.name_string());
        for (char& c : name) {
            // Only ASCII letters change, so the result does not depend on the process's locale.
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        request.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    // Stays unset for a chunked request, whose length is not known in advance.
    if (auto length = parser.content_length()) {
        request.contentLength = *length;
    }
    request.peer = std::move(peer);
    return request;
}

// Moves the body out of the response, which is spent afterwards. Entries in headers are set after
// contentType, so a Content-Type among them takes its place.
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
    // Needs the final body, since it works out the length field from it.
    out.prepare_payload();
    return out;
}

// Reads the head of the next request. The idle limit covers the wait for its first byte; from
// there the read limit covers the rest of it and its body.
asio::awaitable<boost::system::error_code> readHead(
    ServerConnection& connection, beast::flat_buffer& buffer,
    bhttp::request_parser<bhttp::empty_body>& parser, const Server::Options& options) {
    // Bytes left over from the previous read already belong to this request, so there is no idle
    // wait for them.
    if (buffer.size() == 0) {
        connection.limit(options.idleTimeout);
        auto [error, received] = co_await connection.socket().async_read_some(
            buffer.prepare(beast::read_size(buffer, kReadChunk)), kTuple);
        buffer.commit(received);
        if (error) {
            // A close before any byte becomes end_of_stream, which the session treats as a normal
            // end and does not answer.
            co_return error == asio::error::eof ? bhttp::error::end_of_stream : error;
        }
    }
    connection.limit(options.readTimeout);
    boost::system::error_code error;
    // Only the bytes the parser used are consumed; the start of a body stays in the buffer for the
    // body read.
    buffer.consume(parser.put(buffer.data(), error));
    if (error == bhttp::error::need_more) {
        auto [rest, received] =
            co_await bhttp::async_read_header(connection.socket(), buffer, parser, kTuple);
        error = rest;
    }
    co_return error;
}

}  // namespace

// Catching everything here also protects the in-flight count: an exception passing through session
// would skip the decrement and take up a slot for good.
asio::awaitable<Response> Server::State::dispatch(Request request) {
    try {
        co_return co_await handler(std::move(request));
    } catch (...) {
        // An error escaping a handler never reaches the peer: it becomes an empty 400.
        co_return Response::empty(400);
    }
}

asio::awaitable<void> Server::State::session(tcp::socket socket) {
    // Keeps State alive for as long as this session runs, even if the Server is destroyed
    // meanwhile.
    auto self = shared_from_this();
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // Read before the socket is moved into the connection.
    const std::string peer = peerOf(socket);
    auto connection = std::make_shared<ServerConnection>(std::move(socket), peer);
    if (!connections.admit(*connection)) {
        connection->close();
        co_return;
    }
    // Takes the connection out of the table however the session ends, exceptions included. It is
    // created only after admit succeeds, so a refused connection is never removed. Being declared
    // after self and connection, it is destroyed before them and its references still hold.
    struct Untrack {
        ConnectionTable& table;
        ServerConnection& connection;
        ~Untrack() { table.remove(connection); }
    } untrack{connections, *connection};
    auto& stream = connection->socket();
    connection->limit(options.idleTimeout);
    asio::co_spawn(executor, ServerConnection::watch(connection), asio::detached);
    // Outlives the single request, so bytes of a following request that arrived early are still
    // there in the next round.
    beast::flat_buffer buffer;

    for (;;) {
        // A parser handles one message, so each round needs a new one.
        bhttp::request_parser<bhttp::empty_body> headerParser;
        headerParser.header_limit(static_cast<std::uint32_t>(options.headerLimit));
        const auto readError = co_await readHead(*connection, buffer, headerParser, options);
        if (readError) {
            const auto& httpErrors = bhttp::make_error_code(bhttp::error::end_of_stream).category();
            // Only errors in the HTTP text itself are answered. When the peer stopped sending, or
            // the socket failed or was closed, the session just ends.
            if (readError.category() == httpErrors && readError != bhttp::error::end_of_stream &&
                readError != bhttp::error::partial_message) {
                // Malformed or oversized head: answer once and drop the connection.
                Response bad = Response::empty(readError == bhttp::error::header_limit ? 431 : 400);
                auto message = toBeast(bad, false);
                connection->limit(options.writeTimeout);
                co_await bhttp::async_write(stream, message, kTuple);
            }
            break;
        }
        // From here until idle is called the table must not treat the connection as one it may
        // close to make room.
        connections.busy(*connection);

        Request request = toRequest(headerParser, peer);
        // A chunked request counts as having a body although its size is unknown; a Content-Length
        // of 0 does not.
        const bool declaresBody = headerParser.chunked() || request.contentLength.value_or(0) > 0;
        const std::size_t limit =
            declaresBody && options.bodyLimit ? options.bodyLimit(request.path) : 0;
        // These two are read now because the head moves into bodyParser further down.
        bool keepAlive = headerParser.get().keep_alive();
        const bool headOnly = headerParser.get().method() == bhttp::verb::head;
        std::optional<Response> early;

        if (hasUnsupportedFraming(headerParser.get())) {
            // Where its body ends is unknown: nothing after this head can be trusted.
            early = Response::empty(400);
            keepAlive = false;
        } else if (declaresBody) {
            if (limit == 0) {
                early = Response::empty(413);
                keepAlive = false;
            } else if (headerParser.chunked() || *request.contentLength > limit) {
                // The handler still runs and can answer as it sees fit. With a limit of 1,000 a
                // declared length of 1,000 is read and 1,001 is not; a chunked body is never read.
                // The unread bytes would be taken for the next request, hence no keep-alive.
                request.bodyAccepted = false;
                keepAlive = false;
            } else {
                // Continues from the parsed head with a body type that stores text. The body limit
                // has to be set again on the new parser.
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
            connection->unlimited();
            response = co_await dispatch(std::move(request));
        }
        auto afterSent = std::move(response.afterSent);

        auto message = toBeast(response, keepAlive);
        connection->limit(options.writeTimeout);
        boost::system::error_code writeError;
        if (headOnly) {
            // The head of the answer, with the length its body has, and no body.
            bhttp::response_serializer<bhttp::string_body> serializer(message);
            std::tie(writeError, std::ignore) =
                co_await bhttp::async_write_header(stream, serializer, kTuple);
        } else {
            std::tie(writeError, std::ignore) =
                co_await bhttp::async_write(stream, message, kTuple);
        }
        // Runs even when the write failed, and the next request on this connection waits until it
        // is done.
        if (afterSent) {
            connection->unlimited();
            try {
                co_await afterSent();
            } catch (...) {
                // The answer is already out; nothing is left to report to.
            }
        }
        // Released only after the follow-up work, so that work counts against maxInFlight as well.
        // Answers given without the handler never raised the count.
        if (counted) {
            --inFlight;
        }
        if (writeError || !keepAlive || connection->closed()) {
            break;
        }
        connections.idle(*connection);
    }
    connection->close();
}

asio::awaitable<void> Server::State::acceptLoop() {
    auto self = shared_from_this();
    asio::steady_timer pause(executor);
    while (!stopped) {
        auto [ec, socket] = co_await acceptor.async_accept(kTuple);
        // stop closes the acceptor, which aborts the pending accept. The flag catches a socket
        // accepted just before that; it is closed when it goes out of scope.
        if (ec == asio::error::operation_aborted || stopped) {
            break;
        }
        if (ec) {
            // Running out of descriptors and similar conditions pass; keep serving.
            pause.expires_after(kAcceptRetryPause);
            co_await pause.async_wait(kTuple);
            continue;
        }
        // Detached, so a slow client does not hold up the next accept.
        asio::co_spawn(executor, session(std::move(socket)), asio::detached);
    }
}

Server::Server(asio::any_io_executor executor, Options options, Handler handler)
    : state_(std::make_shared<State>(std::move(executor), std::move(options), std::move(handler))) {
}

// Only stops accepting; running sessions hold State themselves and end in their own time.
Server::~Server() {
    stop();
}

// Each step runs only if the one before succeeded, and the first error is returned. The address
// must be a numeric IP address, as no name lookup is done.
boost::system::error_code Server::listen(const std::string& address, unsigned short port) {
    boost::system::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address(address, ec), port);
    if (ec) {
        return ec;
    }
    auto& acceptor = state_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec && state_->options.prepareListener) {
        ec = state_->options.prepareListener(acceptor.native_handle());
    }
    if (!ec) {
        acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    // Closed again so that a later listen can open the acceptor afresh.
    if (ec) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
    }
    return ec;
}

// After listening on port 0 this is the port the system chose; without an open listener it is 0.
unsigned short Server::port() const {
    boost::system::error_code ec;
    return state_->acceptor.local_endpoint(ec).port();
}

// Call once, after listen has succeeded: on an acceptor that is not open each accept fails and the
// loop merely retries.
void Server::start() {
    asio::co_spawn(state_->executor, state_->acceptLoop(), asio::detached);
}

// The flag is set before the close so the loop sees it when it resumes. Nothing resets it, so a
// stopped server cannot be started again.
void Server::stop() {
    state_->stopped = true;
    boost::system::error_code ignored;
    state_->acceptor.close(ignored);
}

std::size_t Server::inFlight() const {
    return state_->inFlight;
}

std::size_t Server::openConnections() const {
    return state_->connections.size();
}

}  // namespace tessaran::http
