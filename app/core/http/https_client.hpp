#pragma once

#include "app/core/http/http_client.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaran::http {

// Names a file of extra trusted CA certificates (PEM) for development and tests only, read once
// per process when the first HTTPS request is made. Production trusts the system store alone.
inline constexpr const char* kDevExtraCaFileVariable = "TESSARAN_DEV_EXTRA_CA_FILE";

struct HttpsLimits {
    // Name lookup, TCP connection and TLS handshake together.
    std::chrono::milliseconds connectTimeout{8'000};
    // From sending the request until the whole answer, body included, has arrived: a service
    // that sends its head and then stalls fails here like one that never answers.
    std::chrono::milliseconds answerTimeout{12'000};
    std::size_t bodyLimit = 8 * 1024 * 1024;
};

// Where an absolute https URL points: host (IPv6 without brackets), port and target (path and
// query; "/" when the path is empty).
struct HttpsAddress {
    std::string host;
    unsigned short port = 443;
    std::string target;
};

// Nothing unless the URL is https with a host, a port in 1..65535 when one is written, and no
// user info. A fragment is dropped.
std::optional<HttpsAddress> parseHttpsUrl(std::string_view url);

// One request over TLS 1.2 or later, with the certificate chain verified against the system's
// trusted roots and the certificate checked for the host name (or IP address). Redirects are
// never followed: a 3xx is an answer like any other. The connection is closed in every case.
// Transport failures throw ClientError: Connect (lookup, connection, or a handshake not done
// within the connect limit), Tls (handshake, certificate), Timeout (the whole answer did not
// come within the answer limit), or Protocol (malformed or oversized answer).
boost::asio::awaitable<ClientResponse> fetchHttps(std::string host, unsigned short port,
                                                  ClientRequest request, HttpsLimits limits = {});

// The same for an absolute https URL, whose path and query become the request target. A URL
// that parseHttpsUrl refuses throws ClientError Connect without any connection.
boost::asio::awaitable<ClientResponse> fetchHttpsUrl(std::string url, ClientRequest request,
                                                     HttpsLimits limits = {});

}  // namespace tessaran::http
