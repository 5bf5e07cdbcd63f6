/*
 * Builds the URL of a service call and refuses addresses that do not belong to the service. Base
 * and relay address are both reduced to a ServiceUrl, so that letter case and an unwritten port
 * make no difference when they are compared. The relay address is checked but never becomes part
 * of the result.
 */
#include "app/account/service_endpoint.hpp"

#include "app/account/security_api_exception.hpp"
#include "app/core/port_number.hpp"
#include "app/core/text.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <charconv>

namespace tessaran::account {

namespace {

// A written port as a number; an empty port ("host:") counts as none.
std::optional<unsigned> effectivePort(boost::urls::url_view url) {
    if (!url.has_port() || url.port().empty()) {
        return 443;
    }
    const auto port = parsePortNumber(url.port());
    if (!port) {
        return std::nullopt;
    }
    return *port;
}

}  // namespace

std::optional<ServiceUrl> parseServiceUrl(std::string_view text) {
    // The parsed URL is a view into this string, so the string has to outlive it.
    const std::string trimmed = text::trim(text);
    const auto url = boost::urls::parse_uri(trimmed);
    if (!url) {
        return std::nullopt;
    }
    const auto port = effectivePort(*url);
    if (!port) {
        return std::nullopt;
    }
    ServiceUrl parsed;
    parsed.scheme = text::toLowerAscii(url->scheme());
    parsed.host = text::toLowerAscii(url->host_address());
    parsed.port = *port;
    parsed.hasUserInfo = url->has_userinfo();
    parsed.hasQuery = url->has_query();
    parsed.hasFragment = url->has_fragment();
    return parsed;
}

bool isAddressOfService(const ServiceUrl& address, const ServiceUrl& base) {
    return (address.scheme == "https" || address.scheme == "wss") && !address.hasUserInfo &&
           !address.hasQuery && !address.hasFragment && !address.host.empty() &&
           address.host == base.host && address.port == base.port;
}

std::string serviceHostOf(std::string_view serviceBaseUrl) {
    const std::string trimmed = text::trim(serviceBaseUrl);
    const auto url = boost::urls::parse_uri(trimmed);
    return url ? text::toLowerAscii(url->host_address()) : std::string();
}

std::string endpoint(std::string_view serviceBaseUrl, std::string_view path,
                     std::optional<std::string_view> relayAddress) {
    const auto base = parseServiceUrl(serviceBaseUrl);
    if (!base || base->scheme != "https" || base->host.empty() || base->hasUserInfo ||
        base->hasQuery || base->hasFragment) {
        throw untrustedServiceError();
    }
    if (relayAddress) {
        const auto relay = parseServiceUrl(*relayAddress);
        if (!relay || !isAddressOfService(*relay, *base)) {
            throw untrustedServiceError();
        }
    }
    // Parsed again because ServiceUrl drops the original text; value() cannot fail here, as the
    // same text parsed above.
    boost::urls::url url(boost::urls::parse_uri(text::trim(serviceBaseUrl)).value());
    url.set_scheme_id(boost::urls::scheme::https);
    url.set_path(path);
    url.remove_query();
    url.remove_fragment();
    return std::string(url.buffer());
}

}  // namespace tessaran::account
