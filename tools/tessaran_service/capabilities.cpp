/*
 * Issues and checks short signed texts that carry a role, a relay id, an account, a phone and an
 * expiry time. issue() turns the fields into JSON, encodes it and appends an HMAC-SHA-256 of the
 * encoded text; verify() recomputes that HMAC and parses the payload only once it matches. Both
 * sides must strip the padding alike, or no text would verify.
 */
#include "tools/tessaran_service/capabilities.hpp"

#include "app/core/base64.hpp"
#include "app/core/crypto.hpp"
#include "app/core/json.hpp"

namespace tessaran::service {
namespace {

constexpr std::size_t kTextLimit = 2048;

// The 32-byte MAC encodes to 44 characters, the last of them '='; 43 remain, all allowed in a
// WebSocket subprotocol token.
std::string unpadded(std::string text) {
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    return text;
}

std::string textOf(const Json& payload, const char* name) {
    const auto it = payload.find(name);
    return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

CapabilitySigner::CapabilitySigner() {
    const auto bytes = crypto::randomBytes(32);
    key_.assign(bytes.begin(), bytes.end());
}

std::string CapabilitySigner::issue(const Capability& capability) const {
    const Json payload = {{"role", capability.role},
                          {"relayId", capability.relayId},
                          {"uid", capability.uid},
                          {"clientId", capability.clientId},
                          {"exp", capability.expires}};
    const std::string body = unpadded(base64::encodeUrl(payload.dump()));
    const auto mac = crypto::hmacSha256(key_, body);
    return body + "." +
           unpadded(base64::encodeUrl(
               std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size())));
}

std::optional<Capability> CapabilitySigner::verify(std::string_view text, std::int64_t now) const {
    const auto dot = text.find('.');
    if (text.size() > kTextLimit || dot == std::string_view::npos) {
        return std::nullopt;
    }
    // The base64url alphabet has no dot, so the first one ends the payload.
    const std::string_view body = text.substr(0, dot);
    const auto mac = crypto::hmacSha256(key_, body);
    const std::string expected = unpadded(
        base64::encodeUrl(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size())));
    if (!crypto::constantTimeEquals(expected, text.substr(dot + 1))) {
        return std::nullopt;
    }
    const auto json = base64::decodeUrlPadded(body);
    const Json payload = json ? Json::parse(*json, nullptr, false) : Json();
    // The expiry second itself is too late: with exp 1000 the text passes at 999 and fails at
    // 1000.
    const auto exp = payload.is_object() ? payload.find("exp") : payload.end();
    if (!payload.is_object() || exp == payload.end() || !exp->is_number_integer() ||
        exp->get<std::int64_t>() <= now) {
        return std::nullopt;
    }
    return Capability{textOf(payload, "role"), textOf(payload, "relayId"), textOf(payload, "uid"),
                      textOf(payload, "clientId"), exp->get<std::int64_t>()};
}

}  // namespace tessaran::service
