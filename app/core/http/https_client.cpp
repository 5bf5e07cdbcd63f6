/*
 * Makes single HTTPS requests and splits https URLs into host, port and target. fetchHttpsUrl
 * parses the address and hands its parts to fetchHttps, which opens a TLS stream, writes the
 * request, reads head and body, and closes. It shares toClientResponse and fail with the plain
 * client, so callers see the same answer and error types from both. One time limit governs
 * connecting and a second one everything after it.
 */
#include "app/core/http/https_client.hpp"
#include "app/core/await_tuple.hpp"
#include "app/core/port_number.hpp"

#include "app/core/http/beast_answer.hpp"
#include "app/core/http/tls_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <charconv>

namespace tessaran::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

namespace {

using TlsStream = tls::Stream;

}  // namespace

// A port of 8443, path "/a" and query "b=1" give port 8443 and target "/a?b=1". Path and query
// keep their percent-encoding, since the target goes out as it stands.
std::optional<HttpsAddress> parseHttpsUrl(std::string_view text) {
    const auto url = boost::urls::parse_uri(text);
    if (!url || url->scheme_id() != boost::urls::scheme::https || url->host_address().empty() ||
        url->has_userinfo()) {
        return std::nullopt;
    }
    HttpsAddress address;
    address.host = std::string(url->host_address());
    // A colon with no digits after it counts as no port and leaves the default 443.
    if (url->has_port() && !url->port().empty()) {
        const auto port = parsePortNumber(url->port());
        if (!port) {
            return std::nullopt;
        }
        address.port = *port;
    }
    address.target = url->encoded_path().empty() ? "/" : std::string(url->encoded_path());
    // An empty query still keeps its question mark, so "/a?" and "/a" remain different targets.
    if (url->has_query()) {
        const auto query = url->encoded_query();
        address.target.push_back('?');
        address.target.append(query.data(), query.size());
    }
    return address;
}

asio::awaitable<ClientResponse> fetchHttps(std::string host, unsigned short port,
                                           ClientRequest request, HttpsLimits limits) {
    // Used both as the Host field and to name the service in error messages.
    const std::string where = tls::authority(host, port);
    // Closing the stream (also when an error leaves this function) closes the connection.
    TlsStream stream = co_await tls::connect(host, port, limits.connectTimeout);
    // The deadline belongs to the TCP stream underneath; the TLS layer on top has none of its own.
    auto& transport = beast::get_lowest_layer(stream);

    bhttp::request<bhttp::string_body> message;
    message.version(11);
    message.method_string(request.method);
    message.target(request.target.empty() ? "/" : request.target);
    message.set(bhttp::field::host, where);
    for (const auto& [name, value] : request.headers) {
        message.set(name, value);
    }
    message.body() = std::move(request.body);
    // The stream serves one request only, so the peer is told not to keep the connection.
    message.keep_alive(false);
    message.prepare_payload();

    // One deadline for write, head and body: with the default 12 seconds, a head that arrives
    // after 10 leaves 2 for the body.
    transport.expires_after(limits.answerTimeout);
    auto [writeError, written] = co_await bhttp::async_write(stream, message, kTuple);
    if (writeError) {
        fail(writeError, ClientError::Kind::Connect, "Sending the request to " + where);
    }
    beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::string_body> parser;
    parser.body_limit(limits.bodyLimit);
    // Head and body are read separately so that the error text tells a service that never answered
    // from one that broke off midway.
    auto [headerError, headerBytes] =
        co_await bhttp::async_read_header(stream, buffer, parser, kTuple);
    if (headerError) {
        fail(headerError, ClientError::Kind::Protocol, "Waiting for the answer of " + where);
    }
    // An answer without a body, such as a 204, is already complete here.
    if (!parser.is_done()) {
        // Still under the answer's deadline, set before the request went out.
        auto [bodyError, bodyBytes] = co_await bhttp::async_read(stream, buffer, parser, kTuple);
        if (bodyError) {
            fail(bodyError, ClientError::Kind::Protocol, "Reading the answer of " + where);
        }
    }
    // Ends the TCP connection directly, without waiting for a closing message from the peer's TLS
    // side.
    transport.close();
    auto answer = parser.release();
    co_return toClientResponse(answer);
}

// Any target already in the request is overwritten by the one from the URL.
asio::awaitable<ClientResponse> fetchHttpsUrl(std::string url, ClientRequest request,
                                              HttpsLimits limits) {
    auto address = parseHttpsUrl(url);
    if (!address) {
        throw ClientError(ClientError::Kind::Connect, "The address is not a usable https address.");
    }
    request.target = std::move(address->target);
    co_return co_await fetchHttps(std::move(address->host), address->port, std::move(request),
                                  std::move(limits));
}

}  // namespace tessaran::http
