/*
 * Sends the client's calls to the two authentication services and hands back the JSON object each
 * one answers with. The public calls shape their body and path and then share post, which picks
 * the transport, turns transport failures and refusals into FirebaseAuthError, and checks the
 * answer. When an emulator is set, requests go to it over plain HTTP, with the service's host name
 * as the first part of the path. The object's own state is only read, so calls do not depend on
 * one another's order.
 */
#include "app/account/firebase_rest.hpp"

#include "app/account/firebase_auth_error.hpp"
#include "app/core/http/http_client.hpp"
#include "app/core/http/https_client.hpp"

#include <charconv>

namespace tessaran::account {

namespace {

constexpr std::string_view kIdentityToolkit = "identitytoolkit.googleapis.com";
constexpr std::string_view kSecureToken = "securetoken.googleapis.com";

// The answer limit covers the body too, so no call waits on a stalled service for long: the
// sign-in screens and the two-step gate wait on these calls.
constexpr http::HttpsLimits kServiceLimits{.connectTimeout = std::chrono::seconds(8),
                                           .answerTimeout = std::chrono::seconds(15),
                                           .bodyLimit = 1024 * 1024};
// An emulator on a busy machine can be slow; the real service is not waited for as long.
constexpr http::ClientLimits kEmulatorLimits{.connectTimeout = std::chrono::seconds(5),
                                             .totalTimeout = std::chrono::seconds(30),
                                             .bodyLimit = 1024 * 1024};

// The ranges are spelled out so that the result does not depend on the locale, as std::isalnum
// would.
bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        if (isUnreserved(c)) {
            encoded += c;
        } else {
            // A plain char may be signed, and a byte above 0x7F would then give a negative index
            // into the digits. As unsigned, the two UTF-8 bytes of "é" become "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::optional<EmulatorAddress> parseEmulatorHost(std::string_view text) {
    std::string_view host;
    std::string_view port;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        // A colon must follow the bracket directly, and the size test keeps the index inside the
        // text. For "[::1]:9099" the bracket closes at 4, so the host is "::1" and the port text
        // starts at 6.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return std::nullopt;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) {
            return std::nullopt;  // an IPv6 address needs its brackets
        }
    }
    // These characters would end the host or change its meaning once it is placed in an address:
    // "user@host:9099" is refused here, and so is ":9099" for its empty host.
    if (host.empty() || host.find_first_of(" /?#@[]") != std::string_view::npos) {
        return std::nullopt;
    }
    unsigned value = 0;
    // from_chars stops at the first character that is not a digit, so the end must be compared as
    // well: "9099x" parses to 9099 but is refused. It takes no sign for an unsigned value, and a
    // number too large for the type comes back as an error.
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value < 1 ||
        value > 65535) {
        return std::nullopt;
    }
    return EmulatorAddress{std::string(host), static_cast<unsigned short>(value)};
}

std::string FirebaseRest::url(std::string_view service, std::string_view path) const {
    const std::string query = "?key=" + percentEncode(apiKey_);
    if (!emulator_) {
        return "https://" + std::string(service) + std::string(path) + query;
    }
    // The host is stored without brackets, so a colon in it marks an IPv6 address. The brackets go
    // back on here, or the port could not be told from the address.
    const bool v6 = emulator_->host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + emulator_->host + "]" : emulator_->host) + ":" +
           std::to_string(emulator_->port) + "/" + std::string(service) + std::string(path) + query;
}

boost::asio::awaitable<Json> FirebaseRest::accounts(std::string method, Json body) const {
    co_return co_await post(std::string(kIdentityToolkit), "/v1/accounts:" + method,
                            "application/json", body.dump());
}

// The token is encoded because the body is a form: a raw "&" in it would end the field early and a
// raw "+" would be read as a space.
boost::asio::awaitable<Json> FirebaseRest::refresh(std::string refreshToken) const {
    co_return co_await post(
        std::string(kSecureToken), "/v1/token", "application/x-www-form-urlencoded",
        "grant_type=refresh_token&refresh_token=" + percentEncode(refreshToken));
}

// The texts are taken by value so that the coroutine owns them while it is suspended on the
// network.
boost::asio::awaitable<Json> FirebaseRest::post(std::string service, std::string path,
                                                std::string contentType, std::string body) const {
    if (apiKey_.empty()) {
        throw FirebaseAuthError(kInvalidApiKey, "No Firebase API key is configured.");
    }
    http::ClientRequest request{
        .method = "POST",
        .target = {},
        .headers = {{"Content-Type", std::move(contentType)}, {"Accept", "application/json"}},
        .body = std::move(body),
    };
    http::ClientResponse answer;
    try {
        // The emulator call takes host and port separately, so the target holds only path and
        // query. The HTTPS call gets the whole address instead, and the target stays empty.
        if (emulator_) {
            // The emulator serves the services under paths named after their hosts.
            request.target = "/" + service + path + "?key=" + percentEncode(apiKey_);
            answer = co_await http::fetch(emulator_->host, emulator_->port, std::move(request),
                                          kEmulatorLimits);
        } else {
            answer = co_await http::fetchHttpsUrl(url(service, path), std::move(request),
                                                  kServiceLimits);
        }
    } catch (const http::ClientError& error) {
        throw FirebaseAuthError(
            kNetworkRequestFailed,
            std::string("Firebase Authentication could not be reached: ") + error.what());
    }
    // The status is checked before the body is parsed for use, since a refusal also carries a JSON
    // object and would otherwise be returned as a successful answer.
    if (answer.status != 200) {
        throw firebaseErrorFromAnswer(answer.status, answer.body);
    }
    auto value = Json::parse(answer.body, nullptr, false);
    if (!value.is_object()) {
        throw FirebaseAuthError(kInternalError,
                                "Firebase Authentication sent an unreadable answer.");
    }
    co_return value;
}

}  // namespace tessaran::account
