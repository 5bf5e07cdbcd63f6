/*
 * Hands the pairing code to a web page running in a browser on this same PC.
 * BrowserPairing::handle first checks the peer address and the page's origin, then the method and
 * bearer token, and then asks the account service whether the token is authorised for this PC's
 * relay id. Only a yes leads to an answer containing the secret. The order matters: refusals
 * before the origin check passes carry no cross-origin headers, while later ones do, so the page
 * can read their status.
 */
#include "app/pairing/browser_pairing.hpp"

#include "app/account/relay_id.hpp"
#include "app/core/build_settings.hpp"
#include "app/core/json_read.hpp"
#include "app/core/port_number.hpp"
#include "app/core/text.hpp"
#include "app/platform/host_name.hpp"
#include "app/store/pairing_settings.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <charconv>

namespace tessaran::agent {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kServicePath = "/v1/browser-pairing";
constexpr std::string_view kBearerPrefix = "Bearer ";

unsigned short defaultPortOf(std::string_view scheme) {
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    // Zero marks a scheme without a known default, so originOf keeps a nonzero port given with it.
    return 0;
}

// The pairing settings' name, or the computer's host name when that is blank.
std::string pcName(const Json& settings) {
    std::string name = json::textOr(settings, "name");
    // Trimming serves only the blank test; a name that has content is returned with its
    // surrounding spaces.
    if (!text::trim(name).empty()) {
        return name;
    }
    return platform::hostName();
}

std::string pairingCode(const Json& settings, const std::string& secret) {
    Json code = Json::object();
    code["name"] = pcName(settings);
    code["secret"] = secret;
    // Invalid UTF-8, for example in the host name, is replaced instead of making dump throw.
    return "TESSARAN1:" + code.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Replaces the whole header list, so headers added to the response earlier would be lost. Because
// the allowed origin is echoed from the request, Vary tells caches that the answer depends on it.
void allowCrossOrigin(http::Response& response, const std::string& origin) {
    response.headers = {
        {"access-control-allow-origin", origin},
        {"vary", "Origin"},
        {"access-control-allow-methods", "GET, OPTIONS"},
        {"access-control-allow-headers", "content-type, authorization"},
        {"Access-Control-Allow-Private-Network", "true"},
        {"cache-control", "no-store"},
    };
}

http::Response answer(int status, const std::string& origin) {
    http::Response response = http::Response::empty(status);
    allowCrossOrigin(response, origin);
    return response;
}

// The token after "Bearer " (that case only), trimmed; empty when the header is written otherwise.
std::string bearerToken(std::string_view authorization) {
    if (!authorization.starts_with(kBearerPrefix)) {
        return {};
    }
    return text::trim(authorization.substr(kBearerPrefix.size()));
}

// True when the service answered 200 with an object whose authorized is JSON true. An answer
// that is not UTF-8 JSON throws.
bool serviceAuthorises(const http::ClientResponse& response) {
    if (!text::isValidUtf8(response.body)) {
        throw std::runtime_error("The account service's answer is not UTF-8.");
    }
    // Parsing comes before the status check. An error status with a JSON body therefore returns
    // false and ends as 403, while one with an HTML body throws and ends as 400.
    const Json body = Json::parse(response.body);
    if (response.status != 200 || !body.is_object()) {
        return false;
    }
    return json::isTrue(body, "authorized");
}

}  // namespace

BrowserPairingOptions builtInBrowserPairingOptions() {
    BrowserPairingOptions options;
    options.serviceBaseUrl = std::string(build::serviceBaseUrl());
    return options;
}

std::optional<std::string> originOf(std::string_view text) {
    const auto url = boost::urls::parse_uri(text);
    if (!url || url->encoded_host().empty()) {
        return std::nullopt;
    }
    const std::string scheme = text::toLowerAscii(url->scheme());
    std::string origin = scheme + "://" + text::toLowerAscii(url->encoded_host());
    if (url->has_port() && !url->port().empty()) {
        const auto port = parsePortNumber(url->port());
        if (!port) {
            return std::nullopt;
        }
        if (*port != defaultPortOf(scheme)) {
            origin += ":" + std::to_string(*port);
        }
    }
    return origin;
}

bool isLoopbackPeer(std::string_view text) {
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(std::string(text), ec);
    if (ec) {
        return false;
    }
    if (address.is_v4()) {
        return address.to_v4().to_bytes()[0] == 127;
    }
    const auto v6 = address.to_v6();
    if (v6.is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_bytes()[0] == 127;
    }
    return v6.is_loopback();
}

BrowserPairing::BrowserPairing(const ConfigStore& config, BrowserPairingOptions options)
    : config_(config), options_(std::move(options)) {}

asio::awaitable<http::Response> BrowserPairing::handle(http::Request request, std::string secret) {
    const Json settings = readPairingSettings(config_);
    const std::string baseUrl = text::trim(options_.serviceBaseUrl);
    // Without a service address the relay address stands in, for the origin only.
    const auto allowedOrigin =
        originOf(baseUrl.empty() ? text::trim(json::textOr(settings, "remoteRelayUrl")) : baseUrl);
    const std::string origin(request.header("origin"));
    // An allowed origin that could not be derived refuses the request, as does one that differs
    // from the header in any character.
    if (!isLoopbackPeer(request.peer) || !allowedOrigin || origin != *allowedOrigin) {
        co_return http::Response::empty(403);
    }

    // Browsers send the preflight without the authorization header, so it has to be answered
    // before the token is examined.
    if (request.method == "OPTIONS") {
        co_return answer(204, origin);
    }
    if (request.method != "GET") {
        co_return answer(405, origin);
    }
    const std::string token = bearerToken(request.header("authorization"));
    const auto service = http::parseHttpsUrl(baseUrl);
    // The token is checked for presence and length before any call goes out to the service.
    if (token.empty() || text::utf16Length(token) > kLongestBearerToken || !service) {
        co_return answer(403, origin);
    }

    Json body = Json::object();
    // The service is sent the relay id computed from the secret; the secret itself is not put in
    // the request.
    body["relayId"] = account::relayIdFor(secret);
    http::ClientRequest call;
    call.method = "POST";
    call.target = std::string(kServicePath);
    call.headers = {{"authorization", std::string(kBearerPrefix) + token},
                    {"content-type", "application/json"}};
    call.body = body.dump();
    bool authorised = false;
    try {
        const auto response = co_await http::fetchHttps(service->host, service->port,
                                                        std::move(call), options_.limits);
        // Stays inside the try block because an unreadable answer throws here and must become the
        // 400 below.
        authorised = serviceAuthorises(response);
    } catch (...) {
        // No answer, a late one or an unreadable one: the request fails, still readable by the
        // page.
        co_return answer(400, origin);
    }
    if (!authorised) {
        co_return answer(403, origin);
    }
    http::Response granted = answer(200, origin);
    Json pairing = Json::object();
    // The code is itself JSON text behind a prefix, so it is stored as a string and its quotation
    // marks are escaped by the outer dump. The page has to parse twice, removing "TESSARAN1:" in
    // between.
    pairing["pairing"] = pairingCode(settings, secret);
    granted.contentType = "application/json; charset=utf-8";
    granted.body = pairing.dump();
    co_return granted;
}

}  // namespace tessaran::agent
