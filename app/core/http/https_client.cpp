#include "app/core/http/https_client.hpp"

#ifdef _WIN32
// Before OpenSSL, whose headers undo the names wincrypt.h defines as macros.
#include <wincrypt.h>
#include <windows.h>
#endif

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <charconv>
#include <cstdlib>

namespace tessaran::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
using TlsStream = ssl::stream<beast::tcp_stream>;

[[noreturn]] void fail(const boost::system::error_code& ec, ClientError::Kind whenNotTimeout,
                       const std::string& what) {
    if (ec == beast::error::timeout) {
        throw ClientError(ClientError::Kind::Timeout, what + " timed out.");
    }
    throw ClientError(whenNotTimeout, what + " failed: " + ec.message() + ".");
}

#ifdef _WIN32
// OpenSSL does not read the Windows certificate store; copy its trusted roots in.
void addWindowsRoots(SSL_CTX* context) {
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr) {
        return;
    }
    X509_STORE* trusted = SSL_CTX_get_cert_store(context);
    PCCERT_CONTEXT certificate = nullptr;
    while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
        const unsigned char* der = certificate->pbCertEncoded;
        if (X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(certificate->cbCertEncoded))) {
            X509_STORE_add_cert(trusted, x509);
            X509_free(x509);
        }
    }
    CertCloseStore(store, 0);
}
#endif

ssl::context makeClientContext() {
    ssl::context context(ssl::context::tls_client);
    if (SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION) != 1) {
        throw std::runtime_error("TLS 1.2 is not available");
    }
    context.set_verify_mode(ssl::verify_peer);
    context.set_default_verify_paths();
#ifdef _WIN32
    addWindowsRoots(context.native_handle());
#endif
    if (const char* extra = std::getenv(kDevExtraCaFileVariable); extra != nullptr && *extra) {
        context.load_verify_file(extra);
    }
    return context;
}

// Built on first use and kept for the process: loading the system's roots is not free.
ssl::context& clientContext() {
    static ssl::context context = makeClientContext();
    return context;
}

bool isIpLiteral(const std::string& host) {
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// SNI and the name (or address) the certificate must carry.
void expectPeer(SSL* session, const std::string& host) {
    bool ok;
    if (isIpLiteral(host)) {
        ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), host.c_str()) == 1;
    } else {
        SSL_set_hostflags(session, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        ok = SSL_set_tlsext_host_name(session, host.c_str()) == 1 &&
             SSL_set1_host(session, host.c_str()) == 1;
    }
    if (!ok) {
        throw ClientError(ClientError::Kind::Connect, "The host name " + host + " is not usable.");
    }
}

std::string authority(const std::string& host, unsigned short port) {
    const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return port == 443 ? name : name + ":" + std::to_string(port);
}

// Name lookup has no deadline of its own; cancel it when the connect budget runs out.
asio::awaitable<tcp::resolver::results_type> resolve(std::string host, unsigned short port,
                                                     std::chrono::milliseconds timeout) {
    auto executor = co_await asio::this_coro::executor;
    auto resolver = std::make_shared<tcp::resolver>(executor);
    asio::steady_timer guard(executor, timeout);
    guard.async_wait([resolver](boost::system::error_code ec) {
        if (!ec) {
            resolver->cancel();
        }
    });
    auto [ec, endpoints] = co_await resolver->async_resolve(host, std::to_string(port), kTuple);
    const bool expired = guard.cancel() == 0;
    if (ec && expired) {
        throw ClientError(ClientError::Kind::Timeout, "Looking up " + host + " timed out.");
    }
    if (ec) {
        fail(ec, ClientError::Kind::Connect, "Looking up " + host);
    }
    co_return endpoints;
}

void failHandshake(const boost::system::error_code& ec, TlsStream& stream,
                   const std::string& where) {
    const long verdict = SSL_get_verify_result(stream.native_handle());
    if (ec != beast::error::timeout && verdict != X509_V_OK) {
        throw ClientError(ClientError::Kind::Connect,
                          "The certificate of " + where +
                              " was refused: " + X509_verify_cert_error_string(verdict) + ".");
    }
    fail(ec, ClientError::Kind::Connect, "The TLS handshake with " + where);
}

ClientResponse toResponse(bhttp::response<bhttp::string_body>&& answer) {
    ClientResponse response;
    response.status = static_cast<int>(answer.result_int());
    for (const auto& field : answer) {
        std::string name(field.name_string());
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        response.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    response.body = std::move(answer.body());
    return response;
}

}  // namespace

std::optional<HttpsAddress> parseHttpsUrl(std::string_view text) {
    const auto url = boost::urls::parse_uri(text);
    if (!url || url->scheme_id() != boost::urls::scheme::https || url->host_address().empty() ||
        url->has_userinfo()) {
        return std::nullopt;
    }
    HttpsAddress address;
    address.host = std::string(url->host_address());
    if (url->has_port() && !url->port().empty()) {
        // port_number() wraps large values; read the digits instead.
        const std::string_view digits = url->port();
        unsigned long port = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (error != std::errc() || end != digits.data() + digits.size() || port == 0 ||
            port > 65535) {
            return std::nullopt;
        }
        address.port = static_cast<unsigned short>(port);
    }
    address.target = url->encoded_path().empty() ? "/" : std::string(url->encoded_path());
    if (url->has_query()) {
        address.target += "?" + std::string(url->encoded_query());
    }
    return address;
}

asio::awaitable<ClientResponse> fetchHttps(std::string host, unsigned short port,
                                           ClientRequest request, HttpsLimits limits) {
    if (host.empty()) {
        throw ClientError(ClientError::Kind::Connect, "The address names no host.");
    }
    const std::string where = authority(host, port);
    ssl::context* context = nullptr;
    try {
        context = &clientContext();
    } catch (const std::exception& e) {
        throw ClientError(
            ClientError::Kind::Connect,
            std::string("The trusted certificates could not be loaded: ") + e.what() + ".");
    }

    auto executor = co_await asio::this_coro::executor;
    // Closing the stream (also when an error leaves this function) closes the connection.
    TlsStream stream(executor, *context);
    expectPeer(stream.native_handle(), host);
    auto& transport = beast::get_lowest_layer(stream);

    const auto connectDeadline = std::chrono::steady_clock::now() + limits.connectTimeout;
    const auto endpoints = co_await resolve(host, port, limits.connectTimeout);
    transport.expires_at(connectDeadline);
    auto [connectError, endpoint] = co_await transport.async_connect(endpoints, kTuple);
    if (connectError) {
        fail(connectError, ClientError::Kind::Connect, "Connecting to " + where);
    }
    boost::system::error_code ignored;
    transport.socket().set_option(tcp::no_delay(true), ignored);
    transport.expires_at(connectDeadline);
    auto [handshakeError] = co_await stream.async_handshake(ssl::stream_base::client, kTuple);
    if (handshakeError) {
        failHandshake(handshakeError, stream, where);
    }

    bhttp::request<bhttp::string_body> message;
    message.version(11);
    message.method_string(request.method);
    message.target(request.target.empty() ? "/" : request.target);
    message.set(bhttp::field::host, where);
    for (const auto& [name, value] : request.headers) {
        message.set(name, value);
    }
    message.body() = std::move(request.body);
    message.keep_alive(false);
    message.prepare_payload();

    transport.expires_after(limits.answerTimeout);
    auto [writeError, written] = co_await bhttp::async_write(stream, message, kTuple);
    if (writeError) {
        fail(writeError, ClientError::Kind::Connect, "Sending the request to " + where);
    }
    beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::string_body> parser;
    parser.body_limit(limits.bodyLimit);
    auto [headerError, headerBytes] =
        co_await bhttp::async_read_header(stream, buffer, parser, kTuple);
    if (headerError) {
        fail(headerError, ClientError::Kind::Protocol, "Waiting for the answer of " + where);
    }
    if (!parser.is_done()) {
        transport.expires_after(limits.bodyTimeout);
        auto [bodyError, bodyBytes] = co_await bhttp::async_read(stream, buffer, parser, kTuple);
        if (bodyError) {
            fail(bodyError, ClientError::Kind::Protocol, "Reading the answer of " + where);
        }
    }
    transport.close();
    co_return toResponse(parser.release());
}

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
