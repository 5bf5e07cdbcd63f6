/*
 * Opens verified TLS client connections and reports failures as ClientError. A connection gets one
 * absolute deadline that runs through name lookup, TCP connection and handshake, so the steps
 * share a single budget instead of getting one each. The expected peer is set on the session
 * before anything is sent. Sessions share one process-wide context, and with it the trusted roots.
 */
#include "app/core/http/tls_client.hpp"
#include "app/core/await_tuple.hpp"

#include "app/core/build_settings.hpp"
#include "app/core/http/https_client.hpp"
#include "app/core/http/system_roots.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/stream_traits.hpp>

#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tessaran::http::tls {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

namespace {

ssl::context makeClientContext() {
    ssl::context context(ssl::context::tls_client);
    if (SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION) != 1) {
        throw std::runtime_error("TLS 1.2 is not available");
    }
    // Without this mode a client handshake would succeed whatever certificate the server shows,
    // and the name set by expectPeer would not stop it.
    context.set_verify_mode(ssl::verify_peer);
    context.set_default_verify_paths();
    addSystemRoots(context.native_handle());
    if (const std::string extra = build::extraTrustedCertificates(); !extra.empty()) {
        context.load_verify_file(extra);
    }
    return context;
}

bool isIpLiteral(const std::string& host) {
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

}  // namespace

// Built on first use and kept for the process: loading the system's roots is not free.
ssl::context& clientContext() {
    try {
        // A static whose initialiser throws counts as not yet initialised, so a later call tries
        // the load again.
        static ssl::context context = makeClientContext();
        return context;
    } catch (const std::exception& e) {
        throw ClientError(
            ClientError::Kind::Connect,
            std::string("The trusted certificates could not be loaded: ") + e.what() + ".");
    }
}

void expectPeer(SSL* session, const std::string& host) {
    if (host.empty()) {
        throw ClientError(ClientError::Kind::Connect, "The address names no host.");
    }
    bool ok;
    // An address is matched against the certificate's IP entries, and no SNI is sent for it
    // because SNI carries host names.
    if (isIpLiteral(host)) {
        ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), host.c_str()) == 1;
    } else {
        // A wildcard that fills a whole label, as in *.name, can still match; a partial one such
        // as w*.name cannot.
        SSL_set_hostflags(session, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        ok = SSL_set_tlsext_host_name(session, host.c_str()) == 1 &&
             SSL_set1_host(session, host.c_str()) == 1;
    }
    if (!ok) {
        throw ClientError(ClientError::Kind::Connect, "The host name " + host + " is not usable.");
    }
}

// A colon marks an IPv6 address, which needs brackets so that its last group is not read as a
// port: ::1 gives "[::1]:8443" with port 8443 and "[::1]" with 443.
std::string authority(const std::string& host, unsigned short port) {
    const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return port == 443 ? name : name + ":" + std::to_string(port);
}

// Name lookup has no deadline of its own; cancel it when the connect budget runs out.
asio::awaitable<std::vector<tcp::endpoint>> resolve(std::string host, unsigned short port,
                                                    std::chrono::milliseconds timeout) {
    // An address needs no lookup, and the resolver's thread hop is the slowest part of a local
    // connection.
    boost::system::error_code notAnAddress;
    if (const auto address = asio::ip::make_address(host, notAnAddress); !notAnAddress) {
        co_return std::vector<tcp::endpoint>{tcp::endpoint(address, port)};
    }
    auto executor = co_await asio::this_coro::executor;
    // Shared with the guard's handler, which can still be waiting to run when this coroutine has
    // finished.
    auto resolver = std::make_shared<tcp::resolver>(executor);
    asio::steady_timer guard(executor, timeout);
    guard.async_wait([resolver](boost::system::error_code ec) {
        if (!ec) {
            resolver->cancel();
        }
    });
    auto [ec, endpoints] = co_await resolver->async_resolve(host, std::to_string(port), kTuple);
    // cancel() returns how many waits it stopped. Zero means the guard had already fired, so an
    // error is reported as a timeout; a lookup that succeeded anyway keeps its result.
    const bool expired = guard.cancel() == 0;
    if (ec && expired) {
        throw ClientError(ClientError::Kind::Connect, "Looking up " + host + " timed out.");
    }
    if (ec) {
        fail(ec, ClientError::Kind::Connect, "Looking up " + host);
    }
    co_return std::vector<tcp::endpoint>(endpoints.begin(), endpoints.end());
}

asio::awaitable<void> connectTransport(boost::beast::tcp_stream& transport, std::string host,
                                       unsigned short port,
                                       std::chrono::steady_clock::time_point deadline) {
    // With a deadline 15 s away at the start and 4 s already used, the lookup gets 11 s. Once the
    // deadline has passed, the difference is negative and is raised to 0 below.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const auto endpoints =
        co_await resolve(host, port, std::max(left, std::chrono::milliseconds(0)));
    transport.expires_at(deadline);
    auto [connectError, endpoint] = co_await transport.async_connect(endpoints, kTuple);
    if (connectError) {
        failConnecting(connectError, "Connecting to " + authority(host, port));
    }
    // Failing to switch off the delay of small packets costs latency at worst, so it does not fail
    // the connection.
    boost::system::error_code ignored;
    transport.socket().set_option(tcp::no_delay(true), ignored);
}

asio::awaitable<Stream> connect(std::string host, unsigned short port,
                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Stream stream(co_await asio::this_coro::executor, clientContext());
    auto& transport = boost::beast::get_lowest_layer(stream);
    // Has to come before the handshake: the first message carries the SNI name, and verification
    // checks the certificate against the host set here.
    expectPeer(stream.native_handle(), host);
    co_await connectTransport(transport, host, port, deadline);
    const std::string where = authority(host, port);
    transport.expires_at(deadline);
    auto [handshakeError] = co_await stream.async_handshake(ssl::stream_base::client, kTuple);
    if (handshakeError) {
        failHandshake(handshakeError, stream.native_handle(), where);
    }
    // Lifts the connect deadline, which would otherwise cut off the caller's later reads and
    // writes.
    transport.expires_never();
    co_return stream;
}

void failHandshake(const boost::system::error_code& ec, SSL* session, const std::string& where) {
    const long verdict = SSL_get_verify_result(session);
    // A refused certificate also surfaces as a general handshake error, so the stored verdict is
    // used for the message. A timeout goes first: it is reported as Connect whatever the verdict
    // says.
    if (ec != boost::beast::error::timeout && verdict != X509_V_OK) {
        throw ClientError(ClientError::Kind::Tls, "The certificate of " + where + " was refused: " +
                                                      X509_verify_cert_error_string(verdict) + ".");
    }
    if (ec == boost::beast::error::timeout) {
        failConnecting(ec, "The TLS handshake with " + where);
    }
    fail(ec, ClientError::Kind::Tls, "The TLS handshake with " + where);
}

void failConnecting(const boost::system::error_code& ec, const std::string& what) {
    if (ec == boost::beast::error::timeout) {
        throw ClientError(ClientError::Kind::Connect, what + " timed out.");
    }
    fail(ec, ClientError::Kind::Connect, what);
}

}  // namespace tessaran::http::tls
