/*
 * Checks a relay address against the service's base URL and derives the WebSocket address from it.
 * The two functions are independent: deriving an address does not validate it first.
 */
#include "app/relay/relay_address.hpp"

#include "app/account/service_endpoint.hpp"
#include "app/core/text.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace tessaran::relay {

bool isValidRemoteRelayUrl(std::string_view address, std::string_view serviceBaseUrl) {
    if (text::trim(address).empty()) {
        return true;
    }
    const auto relay = account::parseServiceUrl(address);
    const auto base = account::parseServiceUrl(serviceBaseUrl);
    if (!relay || !base || base->scheme != "https" || base->host.empty()) {
        return false;
    }
    return account::isAddressOfService(*relay, *base);
}

std::optional<std::string> relayConnectionAddress(std::string_view relayAddress) {
    const std::string trimmed = text::trim(relayAddress);
    const auto parsed = boost::urls::parse_uri(trimmed);
    if (!parsed) {
        return std::nullopt;
    }
    // Replacing the path and dropping query and fragment means an address ending in /a?b=1 still
    // ends in /connect.
    boost::urls::url url(*parsed);
    url.set_scheme("wss");
    url.set_path("/connect");
    url.remove_query();
    url.remove_fragment();
    return std::string(url.buffer());
}

}  // namespace tessaran::relay
