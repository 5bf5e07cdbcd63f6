/*
 * Carries a phone pairing from the signed QR offer to the handover of the secret. handleRequest
 * turns an accepted offer into an entry in pending_, listPending shows the waiting entries to the
 * PC, decide approves or erases one, and handleStatus tells the polling phone the outcome. They
 * share pending_ without a lock, so calls must not overlap. Time comes in as an argument in
 * seconds, and an entry still counts during the second in which it expires.
 */
#include "app/pairing/phone_pairing.hpp"

#include "app/core/base64.hpp"
#include "app/core/crypto.hpp"
#include "app/core/json_read.hpp"
#include "app/core/text.hpp"
#include "app/pairing/pairing_decision.hpp"
#include "app/pairing/pairing_offer.hpp"
#include "app/pairing/pairing_paths.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>

namespace tessaran::agent {
namespace {

const char* const kNotLocal = "Pair the phone and PC on the same local Wi-Fi network.";
const char* const kTooMany = "Too many pairing attempts. Refresh the PC QR code and try again.";
const char* const kBadEnvelope = "Pairing request is invalid. Refresh the PC QR code.";
const char* const kBadBody = "Pairing request is invalid.";
const char* const kRefused = "Pairing request is expired, invalid, or already used.";

// Thrown to leave the parsing in handleRequest from any depth, helpers included; it is caught
// there and becomes the 400 answer with kBadBody.
struct InvalidRequest {};

// Answers are marked no-store unless the caller opts out, because an approved status answer holds
// the secret and must not stay in an HTTP cache.
http::Response jsonAnswer(int status, const Json& body, bool noStore = true) {
    auto response = http::Response::json(status, body.dump());
    if (noStore) {
        response.headers.emplace_back("cache-control", "no-store");
    }
    return response;
}

http::Response errorAnswer(int status, const char* message) {
    Json body = Json::object();
    body["error"] = message;
    return jsonAnswer(status, body);
}

bool isSixDigits(std::string_view code) {
    return code.size() == 6 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first `limit` UTF-16 units of the text, never cutting a character in two.
std::string firstUnits(const std::string& value, std::size_t limit) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < value.size()) {
        const auto lead = static_cast<unsigned char>(value[i]);
        // The lead byte gives the length of the UTF-8 sequence. Four-byte characters need a
        // surrogate pair in UTF-16 and so count as two units: with 79 of 80 units used, an emoji
        // no longer fits and the text ends before it. This relies on valid UTF-8, which
        // handleRequest checks first.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        const std::size_t width = length == 4 ? 2 : 1;
        if (units + width > limit) {
            break;
        }
        units += width;
        i += length;
    }
    return value.substr(0, i);
}

// A trimmed text member of the phone's description; the fallback when missing or null.
std::string clientText(const Json& client, const char* key, const char* fallback,
                       std::size_t limit) {
    const auto value = json::optionalText(client, key, [] { return InvalidRequest{}; });
    if (!value) {
        return fallback;
    }
    const auto trimmed = text::trim(*value);
    // A limit of 0 means the text is not shortened.
    return limit > 0 ? firstUnits(trimmed, limit) : trimmed;
}

std::string mediaType(std::string_view contentType) {
    return text::toLowerAscii(text::trim(contentType.substr(0, contentType.find(';'))));
}

std::string newPairingId() {
    const auto bytes = crypto::randomBytes(24);
    return base64::encodeUrl(std::string(bytes.begin(), bytes.end()));  // 32 characters, no padding
}

}  // namespace

void PhonePairing::pruneExpired(std::int64_t now) {
    // An entry with expires equal to now stays, matching the checks in handleStatus and decide.
    std::erase_if(pending_, [now](const Pending& p) { return p.expires < now; });
}

// The pointer leads into the vector, so it must not be used after an entry is added to or erased
// from pending_.
PhonePairing::Pending* PhonePairing::find(const std::string& id) {
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [&](const Pending& p) { return p.id == id; });
    return it == pending_.end() ? nullptr : &*it;
}

http::Response PhonePairing::handleRequest(const http::Request& request, const std::string& secret,
                                           std::int64_t now, PeerRequestLimit& limit) {
    // The address is checked before the limiter, so peers outside the local network use up none of
    // its counts. Malformed requests from local peers do count, since the envelope is checked
    // afterwards.
    if (!isPrivatePairingPeer(request.peer)) {
        return errorAnswer(403, kNotLocal);
    }
    if (!limit.allowRequest(request.peer, now)) {
        return errorAnswer(429, kTooMany);
    }
    if (request.method != "POST" || !request.contentLength ||
        *request.contentLength > kPairingBodyLimit || !request.bodyAccepted ||
        mediaType(request.header("content-type")) != "application/json") {
        return errorAnswer(400, kBadEnvelope);
    }
    try {
        if (!text::isValidUtf8(request.body)) {
            throw InvalidRequest{};
        }
        // With exceptions off, broken JSON gives a discarded value, which is not an object and so
        // fails the next check.
        const Json body = Json::parse(request.body, nullptr, /*allow_exceptions=*/false);
        if (!body.is_object() || !body.contains("offer") || !body["offer"].is_object() ||
            !body.contains("client") || !body["client"].is_object()) {
            throw InvalidRequest{};
        }
        std::string code;
        if (const auto it = body.find("code"); it != body.end()) {
            if (!it->is_string()) {
                throw InvalidRequest{};
            }
            code = it->get<std::string>();
        }
        // Expired entries go first, so that they don't take up places under kMostPendingPairings
        // below.
        pruneExpired(now);
        const Json& offer = body["offer"];
        const auto nonce = offer.contains("nonce") && offer["nonce"].is_string()
                               ? offer["nonce"].get<std::string>()
                               : std::string();
        // The order matters: expires is known to be an integer before the offer is verified and
        // before it is read below. A bad code, a bad offer, a used nonce and a full list all get
        // the same answer, so the phone can't tell which one applied.
        const bool accepted =
            isSixDigits(code) && offer.contains("expires") &&
            offer["expires"].is_number_integer() && verifyPairingQrOffer(offer, secret, now) &&
            !usedNonces_.contains(nonce) && pending_.size() < kMostPendingPairings;
        if (!accepted) {
            return errorAnswer(403, kRefused);
        }
        const auto offerExpires = offer["expires"].get<std::int64_t>();
        const Json& client = body["client"];
        Pending entry;
        entry.code = code;
        // The earlier limit wins: an offer valid for 300 more seconds gives an entry of 120
        // seconds, one valid for 45 gives 45.
        entry.expires = std::min(offerExpires, now + kPendingPairingLifetime);
        entry.name = clientText(client, "name", "Android phone", 80);
        entry.model = clientText(client, "model", "", 80);
        entry.platform = clientText(client, "platform", "android", 0);
        entry.osVersion = clientText(client, "osVersion", "", 120);
        entry.appVersion = clientText(client, "appVersion", "", 40);
        entry.id = newPairingId();
        // The nonce is recorded after the client texts are read, so a request refused for a
        // malformed name leaves the offer usable. It is kept until the offer itself expires, which
        // can be later than the entry, so denying a pairing does not free its offer.
        usedNonces_[nonce] = offerExpires;
        std::erase_if(usedNonces_, [now](const auto& used) { return used.second < now; });
        pending_.push_back(entry);
        Json answer = Json::object();
        answer["requestId"] = entry.id;
        return jsonAnswer(200, answer);
    } catch (const InvalidRequest&) {
        return errorAnswer(400, kBadBody);
    } catch (const Json::exception&) {
        return errorAnswer(400, kBadBody);
    }
}

http::Response PhonePairing::handleStatus(const http::Request& request, const std::string& secret,
                                          std::int64_t now, PeerRequestLimit& limit) {
    std::string id;
    if (const auto url = boost::urls::parse_origin_form(request.target); url) {
        if (const auto it = url->params().find("id"); it != url->params().end()) {
            id = (*it).value;
        }
    }
    // The limiter comes after the method and address checks and counts only requests that pass
    // those. All refusals share one empty 403.
    if (request.method != "GET" || !isPrivatePairingPeer(request.peer) ||
        !limit.allowRequest(request.peer, now) || !base64::isUrlText(id, 32)) {
        return http::Response::empty(403);
    }
    Pending* entry = find(id);
    Json answer = Json::object();
    // An unknown, denied or outdated id gets the same 410 answer, so a phone whose pairing was
    // denied also reads "expired".
    if (!entry || entry->expires < now) {
        std::erase_if(pending_, [&](const Pending& p) { return p.id == id; });
        answer["status"] = "expired";
        return jsonAnswer(410, answer);
    }
    answer["status"] = entry->approved ? "approved" : "pending";
    // The entry stays after the secret is handed out, so a phone that lost the answer can poll
    // again until the entry expires.
    if (entry->approved) {
        answer["secret"] = secret;
    }
    return jsonAnswer(200, answer);
}

http::Response PhonePairing::listPending(std::int64_t now) {
    pruneExpired(now);
    Json requests = Json::array();
    // Approved entries need no decision and are left out. The code is not listed either: the user
    // has to read it from the phone, which ties the approval to that device.
    for (const auto& entry : pending_) {
        if (entry.approved) {
            continue;
        }
        Json item = Json::object();
        item["id"] = entry.id;
        item["name"] = entry.name;
        item["model"] = entry.model;
        item["platform"] = entry.platform;
        item["osVersion"] = entry.osVersion;
        item["expires"] = entry.expires;
        requests.push_back(std::move(item));
    }
    Json body = Json::object();
    body["requests"] = std::move(requests);
    return http::Response::json(200, body.dump());
}

http::Response PhonePairing::decide(const std::string& route, std::int64_t now) {
    const auto decision = matchPairingDecision(route);
    if (!decision) {
        return http::Response::text(403, kPairingNoMatch);
    }
    return decide(*decision, now);
}

http::Response PhonePairing::decide(const PairingDecision& decision, std::int64_t now) {
    const std::string& id = decision.id;
    Pending* entry = find(id);
    // Nothing is pruned on this path, so the expiry has to be checked here.
    if (!entry || entry->expires < now) {
        return http::Response::text(403, kPairingNoMatch);
    }
    Json answer = Json::object();
    // Denying needs no code and also works on an approved entry, which ends the handover of the
    // secret through handleStatus. The erase compares with the id held by the decision, not by the
    // entry being removed.
    if (!decision.approve) {
        std::erase_if(pending_, [&](const Pending& p) { return p.id == id; });
        answer["cancelled"] = true;
        return http::Response::json(200, answer.dump());
    }
    // An approved entry has no code left, so it cannot be approved again.
    if (!isSixDigits(decision.code) || entry->code.empty() ||
        !crypto::constantTimeEquals(decision.code, entry->code)) {
        return http::Response::text(403, kPairingNoMatch);
    }
    // Approval keeps the entry's expiry, so the phone has only the remaining time to collect the
    // secret.
    entry->approved = true;
    entry->code.clear();
    answer["approved"] = true;
    return http::Response::json(200, answer.dump());
}

}  // namespace tessaran::agent
