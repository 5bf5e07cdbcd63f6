#pragma once

#include "app/core/json.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tessaran::account {

// Where a Firebase Authentication emulator listens: host (IPv6 without brackets) and port.
struct EmulatorAddress {
    std::string host;
    unsigned short port = 0;
};

// "HOST:PORT" or "[IPV6]:PORT" with a port in 1..65535; nothing for any other text.
std::optional<EmulatorAddress> parseEmulatorHost(std::string_view text);

// The REST calls of the client: Identity Toolkit v1 and the Secure Token service, over verified
// HTTPS with the API key as the "key" query parameter, or over plain HTTP to an emulator, which
// serves both under paths named after the services' host names.
class FirebaseRest {
public:
    FirebaseRest(std::string apiKey, std::optional<EmulatorAddress> emulator)
        : apiKey_(std::move(apiKey)), emulator_(std::move(emulator)) {}

    // The full address of one call: service is "identitytoolkit.googleapis.com" or
    // "securetoken.googleapis.com", path begins with "/v1/".
    std::string url(std::string_view service, std::string_view path) const;

    // POSTs the JSON body to /v1/accounts:<method> and returns the answer object. Throws
    // FirebaseAuthError: "invalid-api-key" without a request when no key is set,
    // "network-request-failed" when the transport fails, the mapped code of the service's error
    // name for any other status than 200, "internal-error" for a 200 answer that is not an object.
    boost::asio::awaitable<Json> accounts(std::string method, Json body) const;

    // Exchanges a refresh token for a new ID token (grant_type=refresh_token); the answer
    // object carries "id_token", "refresh_token" and "expires_in". Fails as accounts().
    boost::asio::awaitable<Json> refresh(std::string refreshToken) const;

private:
    boost::asio::awaitable<Json> post(std::string service, std::string path,
                                      std::string contentType, std::string body) const;

    std::string apiKey_;
    std::optional<EmulatorAddress> emulator_;
};

// Percent-encodes everything but the unreserved characters (letters, digits, - . _ ~), as
// query values and form fields need it.
std::string percentEncode(std::string_view text);

}  // namespace tessaran::account
