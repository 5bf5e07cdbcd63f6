#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaran::account {

// What the service address checks compare of an absolute URL.
struct ServiceUrl {
    std::string scheme;   // lower case
    std::string host;     // lower case; an IPv6 address without brackets
    unsigned port = 443;  // counted as for https: 443 when none is written
    bool hasUserInfo = false;
    bool hasQuery = false;
    bool hasFragment = false;
};

// The trimmed text as an absolute URL; nothing when it does not parse or its port is not a
// number up to 65535.
std::optional<ServiceUrl> parseServiceUrl(std::string_view text);

// An address of the service itself: scheme https or wss, no user info, query or fragment, and
// the host and port of the base.
bool isAddressOfService(const ServiceUrl& address, const ServiceUrl& base);

// Host of the service base URL (lower case), empty when it has none.
std::string serviceHostOf(std::string_view serviceBaseUrl);

// The URL of one service call: the base URL with the given path and no query or fragment. The base
// must be https with a host and without user info, query or fragment; a relay address, when
// given, must be an address of that service (it is only vetted, the call still goes to the base).
// Throws SecurityApiException untrusted_service otherwise.
std::string endpoint(std::string_view serviceBaseUrl, std::string_view path,
                     std::optional<std::string_view> relayAddress = std::nullopt);

}  // namespace tessaran::account
