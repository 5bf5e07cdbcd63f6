#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaran::relay {

// Whether a relay address may be stored and used: empty (after trimming) turns the relay off;
// otherwise it must be https or wss without user info, query or fragment, on the host and port
// of the service base URL, which itself must be https with a host. An empty base therefore
// refuses every address that is not empty.
bool isValidRemoteRelayUrl(std::string_view address, std::string_view serviceBaseUrl);

// Where the agent opens its relay WebSocket: the trimmed relay address with the scheme wss and the
// path /connect, host and port kept. Nothing when the address does not parse.
std::optional<std::string> relayConnectionAddress(std::string_view relayAddress);

}  // namespace tessaran::relay
