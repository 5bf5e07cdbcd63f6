#pragma once

#include "app/core/http/http_message.hpp"
#include "app/core/http/https_client.hpp"
#include "app/store/config_store.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tessaran::agent {

inline constexpr std::size_t kLongestBearerToken = 8192;

struct BrowserPairingOptions {
    // The https address of the account service.
    std::string serviceBaseUrl;
    // Connect within 8 s, the answer must begin within 12 s.
    http::HttpsLimits limits{.connectTimeout = std::chrono::seconds(8),
                             .answerTimeout = std::chrono::seconds(12)};
};

// What the agent uses outside tests: the service address this module was built with.
BrowserPairingOptions builtInBrowserPairingOptions();

// "scheme://host[:port]" of an absolute URL, as a browser writes an Origin: scheme and host in
// lower case, the port left out when it is the scheme's default. Nothing when the URL has no
// scheme or host.
std::optional<std::string> originOf(std::string_view url);

// Loopback only: 127.0.0.0/8, ::1 and IPv4-mapped 127.x addresses.
bool isLoopbackPeer(std::string_view address);

// /v1/browser-pairing: a page of the account service's own origin, open in a browser on this PC,
// trades the signed-in user's bearer token for a "TESSARAN1:" pairing code once the service
// confirms that user may control this PC.
class BrowserPairing {
public:
    BrowserPairing(const ConfigStore& config, BrowserPairingOptions options);

    boost::asio::awaitable<http::Response> handle(http::Request request, std::string secret);

private:
    const ConfigStore& config_;
    BrowserPairingOptions options_;
};

}  // namespace tessaran::agent
