/*
 * Sends HTTP/1.1 requests over plain TCP and turns the answers into the library-neutral
 * ClientResponse. A Connection must be connected before its first send; it then carries one
 * request after another, with the host name and the read buffer kept in its Impl between them.
 * fetch wraps one connect, send and close under a common deadline. Failures of the network steps
 * pass through fail, which throws ClientError, while an answer with an error status is returned
 * like any other.
 */
#include "app/core/http/http_client.hpp"
#include "app/core/await_tuple.hpp"

#include "app/core/http/beast_answer.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tessaran::http {

// Moves the body out of the answer but copies the header fields, so send can still ask the answer
// for keep_alive afterwards. Repeated fields stay separate entries in the order received.
ClientResponse toClientResponse(
    boost::beast::http::response<boost::beast::http::string_body>& answer) {
    ClientResponse response;
    response.status = static_cast<int>(answer.result_int());
    for (const auto& field : answer) {
        std::string name(field.name_string());
        for (char& c : name) {
            // The cast to unsigned char is needed because tolower is undefined for negative char
            // values.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        response.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    response.body = std::move(answer.body());
    return response;
}

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

void fail(const boost::system::error_code& ec, ClientError::Kind whenNotTimeout,
          const std::string& what) {
    // The deadline of a tcp_stream reports this code, so an expired limit becomes Timeout
    // whichever step was running.
    if (ec == beast::error::timeout) {
        throw ClientError(ClientError::Kind::Timeout, what + " timed out.");
    }
    throw ClientError(whenNotTimeout, what + " failed: " + ec.message() + ".", ec.message());
}

// Compares exactly, so a name with capitals finds nothing. The view points into this response and
// must not outlive it.
std::string_view ClientResponse::header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return value;
        }
    }
    return {};
}

struct Connection::Impl {
    explicit Impl(asio::any_io_executor ex) : stream(ex) {}
    beast::tcp_stream stream;
    // Lives as long as the connection because a read may take in bytes beyond the current answer,
    // which the next read then needs.
    beast::flat_buffer buffer;
    // Set by connect and sent as the Host field of each request that names none itself.
    std::string host;
};

Connection::Connection(asio::any_io_executor executor) : impl_(std::make_unique<Impl>(executor)) {}
// Defaulted here, where Impl is complete, because unique_ptr cannot destroy an incomplete type. A
// moved-from Connection has no Impl and may only be destroyed or assigned to.
Connection::~Connection() = default;
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;

asio::awaitable<void> Connection::connect(std::string host, unsigned short port,
                                          std::chrono::milliseconds timeout) {
    impl_->host = host;
    tcp::resolver resolver(co_await asio::this_coro::executor);
    auto [resolveError, endpoints] =
        co_await resolver.async_resolve(host, std::to_string(port), kTuple);
    if (resolveError) {
        fail(resolveError, ClientError::Kind::Connect, "Looking up " + host);
    }
    // The deadline starts once the lookup is done and covers the attempts on all the endpoints
    // together.
    impl_->stream.expires_after(timeout);
    auto [connectError, endpoint] = co_await impl_->stream.async_connect(endpoints, kTuple);
    if (connectError) {
        fail(connectError, ClientError::Kind::Connect,
             "Connecting to " + host + ":" + std::to_string(port));
    }
    boost::system::error_code ignored;
    impl_->stream.socket().set_option(tcp::no_delay(true), ignored);
}

asio::awaitable<ClientResponse> Connection::send(ClientRequest request,
                                                 std::chrono::milliseconds timeout,
                                                 std::size_t bodyLimit) {
    bhttp::request<bhttp::string_body> message;
    message.version(11);
    message.method_string(request.method);
    message.target(request.target);
    message.set(bhttp::field::host, impl_->host);
    for (const auto& [name, value] : request.headers) {
        // set replaces a field of the same name, so of repeated request headers the last one wins.
        message.set(name, value);
    }
    message.body() = std::move(request.body);
    message.keep_alive(true);
    // Derives the length field from the body, so it has to follow the assignment of the body.
    message.prepare_payload();

    // Set once for both writing and reading: with 5,000 ms, a write that takes 1,000 leaves 4,000
    // for the answer.
    impl_->stream.expires_after(timeout);
    auto [writeError, written] = co_await bhttp::async_write(impl_->stream, message, kTuple);
    if (writeError) {
        fail(writeError, ClientError::Kind::Connect, "Sending the request");
    }
    bhttp::response_parser<bhttp::string_body> parser;
    parser.body_limit(bodyLimit);
    auto [readError, read] =
        co_await bhttp::async_read(impl_->stream, impl_->buffer, parser, kTuple);
    if (readError) {
        fail(readError, ClientError::Kind::Protocol, "Reading the answer");
    }
    auto& answer = parser.get();
    ClientResponse response = toClientResponse(answer);
    // The peer will not take another request here, so the caller has to connect again before the
    // next send.
    if (!answer.keep_alive()) {
        close();
    }
    co_return response;
}

// Errors are ignored, so closing twice does no harm; fetch does so when send has already closed.
void Connection::close() {
    boost::system::error_code ignored;
    impl_->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    impl_->stream.socket().close(ignored);
}

asio::awaitable<ClientResponse> fetch(std::string host, unsigned short port, ClientRequest request,
                                      ClientLimits limits) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + limits.totalTimeout;
    Connection connection(co_await asio::this_coro::executor);
    co_await connection.connect(std::move(host), port,
                                std::min(limits.connectTimeout, limits.totalTimeout));
    // What connect used up is taken off the total: after 2,500 ms of the default 8,000, send gets
    // 5,500. The cast drops fractions, so less than one millisecond counts as nothing left.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) {
        throw ClientError(ClientError::Kind::Timeout, "The request timed out.");
    }
    auto response = co_await connection.send(std::move(request), left, limits.bodyLimit);
    connection.close();
    co_return response;
}

}  // namespace tessaran::http
