/*
 * Does the phone's half of pairing from a computer: it reads the PC's offer, sends it back with a
 * fresh six-digit code, and polls until the PC releases the key. An offer should pass
 * parsePairingOffer before pairWithOffer gets it, because later steps read its fields without
 * repeating the type checks. pairWithOffer then runs the other steps in order and builds a
 * relay::Device only after the key has been matched against the offer's proof. Failures are
 * thrown, with a sentence meant for the user.
 */
#include "tools/tessaran_remote/phone_pairing_client.hpp"

#include "app/core/base64.hpp"
#include "app/core/crypto.hpp"
#include "app/core/errors.hpp"
#include "app/core/http/http_client.hpp"
#include "app/core/local_time.hpp"
#include "app/core/text.hpp"
#include "app/core/version.hpp"
#include "app/pairing/pairing_offer.hpp"
#include "app/pairing/pairing_paths.hpp"
#include "app/platform/host_name.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

#ifndef _WIN32
#include <sys/utsname.h>
#endif

namespace tessaran::remote {
namespace {

constexpr std::string_view kOfferPrefix = "TESSARAN2:";
constexpr std::int64_t kLongestOfferLife = 180;

// Uppercase digits are refused, and a wrong length fails before the characters are looked at.
bool isLowerHex(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Prefers the PC's own wording. A body that is not JSON, or has no text under "error", gives a
// general sentence with the status, such as "(500)".
std::string errorText(const http::ClientResponse& response) {
    const Json body = Json::parse(response.body, nullptr, /*allow_exceptions=*/false);
    if (body.is_object() && body.contains("error") && body["error"].is_string()) {
        return body["error"].get<std::string>();
    }
    return "The PC rejected the pairing request (" + std::to_string(response.status) + ").";
}

}  // namespace

// Returns the parsed object whole, including members not checked here, because pairingRequestBody
// sends the offer back as it came.
Json parsePairingOffer(std::string_view qrText) {
    const std::string trimmed = text::trim(qrText);
    if (!trimmed.starts_with(kOfferPrefix)) {
        throw FormatError("This is not a pairing code: it must start with TESSARAN2:.");
    }
    const Json offer =
        Json::parse(trimmed.substr(kOfferPrefix.size()), nullptr, /*allow_exceptions=*/false);
    if (!offer.is_object()) {
        throw FormatError("The pairing code is damaged: its content is not a JSON object.");
    }
    // These fields may be absent, but when present they must be text: pairWithOffer later tests
    // just for presence before reading them as strings.
    for (const char* key : {"name", "agentIp", "broadcast", "mac", "remoteRelayUrl"}) {
        if (offer.contains(key) && !offer[key].is_string()) {
            throw FormatError(std::string("The pairing code is damaged: ") + key + " is not text.");
        }
    }
    if (!offer.contains("expires") || !offer["expires"].is_number_integer()) {
        throw FormatError("The pairing code is damaged: it has no expiry time.");
    }
    // A missing member reads as empty text, so an absent nonce, proof or address fails the checks
    // below without a separate test for presence.
    const auto textMember = [&](const char* key) {
        return offer.contains(key) && offer[key].is_string() ? offer[key].get<std::string>()
                                                             : std::string();
    };
    if (!base64::isUrlText(textMember("nonce"), 24) || !isLowerHex(textMember("proof"), 64)) {
        throw FormatError("The pairing code is damaged: its nonce or proof is malformed.");
    }
    if (textMember("agentIp").empty()) {
        throw FormatError("The pairing code names no address for the PC.");
    }
    return offer;
}

// Both limits are inclusive. At time 1000, expiries from 1000 to 1180 pass, while 999 has expired
// and 1181 is too far ahead. The offer must already hold an integer expiry.
void checkOfferFreshness(const Json& offer, std::int64_t now) {
    const auto expires = offer.at("expires").get<std::int64_t>();
    if (expires < now) {
        throw FormatError("The pairing code has expired. Refresh the QR code on the PC.");
    }
    if (expires > now + kLongestOfferLife) {
        throw FormatError(
            "The pairing code claims to stay valid too long; check this computer's clock.");
    }
}

// Recomputes the proof from the key and the offer and compares the two in constant time, so the
// time taken does not tell how much of the text matched. An absent proof is compared as empty
// text.
bool offerProvenBy(const Json& offer, std::string_view secret) {
    const auto proof = offer.contains("proof") && offer["proof"].is_string()
                           ? offer["proof"].get<std::string>()
                           : std::string();
    return crypto::constantTimeEquals(proof, agent::pairingProof(secret, offer));
}

std::string makePairingCode() {
    // Rejection sampling: 32-bit values at or above the largest multiple of a million would
    // make the low codes more likely.
    constexpr std::uint32_t kRange = 1'000'000;
    // 4294967295 % 1000000 is 967295, so the limit is 4294000000. The values below it hold 4294
    // full runs of a million, which gives each code the same share; a draw at or above it is
    // thrown away and repeated.
    constexpr std::uint32_t kLimit = 0xffffffffu - (0xffffffffu % kRange);
    for (;;) {
        const auto bytes = crypto::randomBytes(4);
        // The casts come before the shifts, because a byte of 128 or more shifted by 24 would not
        // fit a signed int.
        const std::uint32_t value = (std::uint32_t(bytes[0]) << 24) |
                                    (std::uint32_t(bytes[1]) << 16) |
                                    (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
        if (value < kLimit) {
            std::string code = std::to_string(value % kRange);
            // Restores leading zeros: 7000042 leaves 42, which becomes "000042".
            return std::string(6 - code.size(), '0') + code;
        }
    }
}

// The OS version stays empty on Windows, and also elsewhere when uname fails.
ClientInfo defaultClientInfo() {
    ClientInfo info;
    info.name = platform::hostName();
    if (info.name.empty()) {
        info.name = "computer";
    }
    info.model = "tessaran_remote";
    info.appVersion = kAgentVersion;
#ifdef _WIN32
    info.platform = "windows";
#else
    info.platform = "linux";
    utsname system{};
    if (::uname(&system) == 0) {
        info.osVersion = system.release;
    }
#endif
    return info;
}

Json pairingRequestBody(const Json& offer, const ClientInfo& client, const std::string& code) {
    Json description = Json::object();
    description["name"] = client.name;
    description["model"] = client.model;
    description["platform"] = client.platform;
    description["osVersion"] = client.osVersion;
    description["appVersion"] = client.appVersion;
    Json body = Json::object();
    body["offer"] = offer;
    body["client"] = std::move(description);
    body["code"] = code;
    return body;
}

// The parameters are taken by value so that they live in the coroutine's frame while the network
// call is suspended.
boost::asio::awaitable<std::string> postPairingRequest(PairingEndpoint endpoint, Json body) {
    http::ClientRequest request;
    request.method = "POST";
    request.target = std::string(agent::kPairingRequestPath);
    request.headers = {{"content-type", "application/json"}};
    request.body = body.dump();
    const auto response = co_await http::fetch(endpoint.address, endpoint.port, request);
    if (response.status != 200) {
        throw std::runtime_error(errorText(response));
    }
    const Json answer = Json::parse(response.body, nullptr, /*allow_exceptions=*/false);
    // The form of the id matters because waitForApproval puts it into a query string without
    // escaping it.
    if (!answer.is_object() || !answer.contains("requestId") || !answer["requestId"].is_string() ||
        !base64::isUrlText(answer["requestId"].get<std::string>(), 32)) {
        throw std::runtime_error("The PC's answer to the pairing request is not understood.");
    }
    co_return answer["requestId"].get<std::string>();
}

// Asks at once, then waits pollInterval after each "pending" answer. Approval with a well-formed
// key ends the loop normally; other answers throw.
boost::asio::awaitable<std::string> waitForApproval(PairingEndpoint endpoint, std::string id) {
    boost::asio::steady_timer pause(co_await boost::asio::this_coro::executor);
    for (;;) {
        http::ClientRequest request;
        request.method = "GET";
        request.target = std::string(agent::kPairingStatusPath) + "?id=" + id;
        const auto response = co_await http::fetch(endpoint.address, endpoint.port, request);
        // Tested before the general status check so that a refused or expired request gets advice
        // on what to do next.
        if (response.status == 410) {
            throw std::runtime_error(
                "The pairing request was refused on the PC or expired. Refresh the QR code and "
                "try again.");
        }
        if (response.status != 200) {
            throw std::runtime_error("The PC refused the pairing status check (" +
                                     std::to_string(response.status) + ").");
        }
        const Json answer = Json::parse(response.body, nullptr, /*allow_exceptions=*/false);
        const std::string status =
            answer.is_object() && answer.contains("status") && answer["status"].is_string()
                ? answer["status"].get<std::string>()
                : std::string();
        if (status == "approved") {
            // A key of the wrong form is stopped here, before it reaches the proof check.
            if (!answer.contains("secret") || !answer["secret"].is_string() ||
                !isLowerHex(answer["secret"].get<std::string>(), 64)) {
                throw std::runtime_error("The PC approved the pairing but sent no usable key.");
            }
            co_return answer["secret"].get<std::string>();
        }
        if (status != "pending") {
            throw std::runtime_error("The PC's pairing status is not understood.");
        }
        pause.expires_after(endpoint.pollInterval);
        co_await pause.async_wait(boost::asio::use_awaitable);
    }
}

// The order matters: a stale offer is refused before a code is shown, the user sees the code
// before the PC is asked, and the device is filled in only after the proof check.
boost::asio::awaitable<relay::Device> pairWithOffer(PairingRun run) {
    const std::int64_t now = run.clock ? run.clock() : nowUnixSeconds();
    checkOfferFreshness(run.offer, now);
    // An address set by the caller wins over the offer's agentIp, and is also the one stored in
    // the device.
    if (run.endpoint.address.empty()) {
        run.endpoint.address = run.offer["agentIp"].get<std::string>();
    }
    const std::string code = makePairingCode();
    // The callback is optional; calling an empty std::function would throw.
    if (run.showCode) {
        run.showCode(code);
    }
    const std::string id =
        co_await postPairingRequest(run.endpoint, pairingRequestBody(run.offer, run.client, code));
    std::string secret = co_await waitForApproval(run.endpoint, id);
    if (!offerProvenBy(run.offer, secret)) {
        throw std::runtime_error(
            "The key that arrived does not match the PC's pairing code; nothing was stored.");
    }
    const auto member = [&](const char* key) {
        return run.offer.contains(key) ? run.offer[key].get<std::string>() : std::string();
    };
    relay::Device device;
    // A device without a name in the offer is called by the address used, so the name is not left
    // empty.
    device.name = member("name").empty() ? run.endpoint.address : member("name");
    device.agentIp = run.endpoint.address;
    device.broadcast = member("broadcast");
    device.mac = member("mac");
    device.remoteRelayUrl = member("remoteRelayUrl");
    device.secret = std::move(secret);
    co_return device;
}

}  // namespace tessaran::remote
