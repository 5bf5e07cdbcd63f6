#pragma once

#include "app/core/json.hpp"
#include "app/relay/device.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tessaran::remote {

// The object inside a "TESSARAN2:" pairing code. Throws FormatError with a readable sentence
// when the text is not such a code (prefix, JSON object, text fields, integer expiry, nonce and
// proof form).
Json parsePairingOffer(std::string_view qrText);

// What a phone can check before it has the key: the offer has not expired and does not claim to
// live more than 180 seconds. Throws FormatError otherwise.
void checkOfferFreshness(const Json& offer, std::int64_t now);

// Once the key has arrived: the offer's proof must have been made with it, so the answer came
// from the PC that made the code.
bool offerProvenBy(const Json& offer, std::string_view secret);

// Six decimal digits from the secure random generator, every code equally likely.
std::string makePairingCode();

// How this controller describes itself to the PC.
struct ClientInfo {
    std::string name;
    std::string model;
    std::string platform;
    std::string osVersion;
    std::string appVersion;
};
ClientInfo defaultClientInfo();

// The body of /v1/pairing/request: offer, client (name, model, platform, osVersion,
// appVersion), code.
Json pairingRequestBody(const Json& offer, const ClientInfo& client, const std::string& code);

struct PairingEndpoint {
    std::string address;  // the offer's agentIp unless overridden
    unsigned short port = 47821;
    std::chrono::milliseconds pollInterval{1'000};
};

// Posts the pairing request and yields the request id; throws with the PC's error text.
boost::asio::awaitable<std::string> postPairingRequest(PairingEndpoint endpoint, Json body);

// Polls the status until approved and yields the key; throws when the request expired or was
// refused (410) or the PC answers otherwise.
boost::asio::awaitable<std::string> waitForApproval(PairingEndpoint endpoint, std::string id);

struct PairingRun {
    Json offer;
    ClientInfo client;
    PairingEndpoint endpoint;
    // Told the code before the request is posted, so the user can read it.
    std::function<void(const std::string& code)> showCode;
    std::function<std::int64_t()> clock;  // Unix seconds; the system clock when empty
};

// The whole phone side: freshness, code, request, polling and the proof check with the key that
// arrived. Yields the device to store (the offer's fields, the address used, the key).
boost::asio::awaitable<relay::Device> pairWithOffer(PairingRun run);

}  // namespace tessaran::remote
