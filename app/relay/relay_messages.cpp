/*
 * Builds and checks the messages that travel sealed through the relay. Each direction has a seal
 * and an open half: sealing puts typed fields and an HMAC signature into a JSON object and
 * encrypts it, opening decrypts, checks the field types and then recomputes the signature from the
 * received values. Requests and responses carry different "type" texts, so one cannot be opened as
 * the other. The response repeats the request's nonce under its own signature, which ties an
 * answer to its question. Presence notices bypass all this and are read as plain JSON.
 */
#include "app/relay/relay_messages.hpp"

#include "app/core/crypto.hpp"
#include "app/core/json_read.hpp"
#include "app/core/request_signing.hpp"
#include "app/core/text.hpp"

#include <algorithm>

namespace tessaran::relay {
namespace {

// Uppercase digits are refused as well as wrong lengths: with length 2, "0a" passes while "0A" and
// "0a1" do not.
bool isLowerHex(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Turns only an envelope error into an empty result; any other exception still reaches the caller.
std::optional<Json> openObject(std::string_view secret, const RelayFrame& frame) {
    try {
        return decryptRelayEnvelope(secret, frame);
    } catch (const RelayEnvelopeError&) {
        return std::nullopt;
    }
}

}  // namespace

std::string responseSignature(std::string_view secret, std::string_view nonce, int status,
                              std::string_view body) {
    std::string text;
    // The 16 spare bytes cover the two separators of two characters each and the longest int, 11
    // characters with its sign.
    text.reserve(nonce.size() + body.size() + 16);
    // Nonce "ab", status 200 and body "ok" give the 11 characters ab\\n200\\nok, with each
    // separator a literal backslash and n. Both ends build this text here, so a change breaks
    // peers that still use the old form.
    text.append(nonce).append("\\n").append(std::to_string(status)).append("\\n").append(body);
    return crypto::hmacSha256Hex(secret, text);
}

RelayRequest signedRelayRequest(std::string_view secret, std::string action,
                                std::int64_t timestamp) {
    RelayRequest request;
    request.timestamp = timestamp;
    request.nonce = signing::newNonce();
    // The action must be signed before the next line moves it away; afterwards its content is
    // unspecified.
    request.signature = signing::requestSignature(secret, timestamp, request.nonce, action);
    request.action = std::move(action);
    return request;
}

std::string sealRelayRequest(std::string_view secret, const RelayRequest& request) {
    Json message = Json::object();
    message["type"] = "request";
    message["timestamp"] = request.timestamp;
    message["nonce"] = request.nonce;
    message["action"] = request.action;
    message["signature"] = request.signature;
    return encryptRelayEnvelope(secret, message);
}

std::optional<RelayRequest> openRelayRequest(std::string_view secret, const RelayFrame& frame) {
    const auto message = openObject(secret, frame);
    if (!message) {
        return std::nullopt;
    }
    // Stays empty when the field is absent, which the combined check below refuses; a present
    // field of the wrong kind is refused at once.
    std::optional<std::int64_t> timestamp;
    if (const auto found = message->find("timestamp"); found != message->end()) {
        if (!found->is_number_integer()) {
            return std::nullopt;
        }
        // An unsigned value beyond the signed range cannot be a time the local API accepts.
        if (found->is_number_unsigned() &&
            found->get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        timestamp = found->get<std::int64_t>();
    }
    const auto type = json::textUnlessMistyped(*message, "type");
    auto nonce = json::textUnlessMistyped(*message, "nonce");
    auto action = json::textUnlessMistyped(*message, "action");
    auto signature = json::textUnlessMistyped(*message, "signature");
    if (!type || !nonce || !action || !signature || *type != "request" || !timestamp) {
        return std::nullopt;
    }
    // Counted in UTF-16 units, not bytes, so an emoji outside the basic plane takes two of the
    // 1,800.
    const std::size_t actionLength = text::utf16Length(*action);
    if (!isLowerHex(*nonce, 24) || actionLength < 1 || actionLength > kMaxRelayedActionLength ||
        !isLowerHex(*signature, 64)) {
        return std::nullopt;
    }
    // Computed over the received values, so a change to timestamp, nonce or action makes the
    // comparison fail. The fields are moved into the result only after this use.
    const std::string expected = signing::requestSignature(secret, *timestamp, *nonce, *action);
    if (!crypto::constantTimeEquals(expected, *signature)) {
        return std::nullopt;
    }
    return RelayRequest{*timestamp, std::move(*nonce), std::move(*action), std::move(*signature)};
}

std::string sealRelayResponse(std::string_view secret, std::string_view nonce, int status,
                              std::string_view body) {
    Json message = Json::object();
    message["type"] = "response";
    message["nonce"] = nonce;
    message["status"] = status;
    message["body"] = body;
    message["signature"] = responseSignature(secret, nonce, status, body);
    return encryptRelayEnvelope(secret, message);
}

// Returns the nonce without comparing it with a request, since none is known here; the caller has
// to match it.
std::optional<RelayResponse> openRelayResponse(std::string_view secret, const RelayFrame& frame) {
    const auto message = openObject(secret, frame);
    // The null default makes a missing type compare unequal, and comparing as Json lets a number
    // or other type fail without a conversion exception.
    if (!message || message->value("type", Json()) != "response") {
        return std::nullopt;
    }
    const auto nonce = message->find("nonce");
    const auto status = message->find("status");
    const auto body = message->find("body");
    const auto signature = message->find("signature");
    if (nonce == message->end() || !nonce->is_string() || status == message->end() ||
        !status->is_number_integer() || body == message->end() || !body->is_string() ||
        signature == message->end() || !signature->is_string()) {
        return std::nullopt;
    }
    RelayResponse response{nonce->get<std::string>(), status->get<int>(), body->get<std::string>(),
                           signature->get<std::string>()};
    const std::string expected =
        responseSignature(secret, response.nonce, response.status, response.body);
    if (!crypto::constantTimeEquals(expected, response.signature)) {
        return std::nullopt;
    }
    return response;
}

// The result has three states: true or false is the notice's own "agent" value, and empty means
// the frame is no notice. Test for a value before reading it.
std::optional<bool> presenceOf(const RelayFrame& frame) {
    if (!frame.isText) {
        return std::nullopt;
    }
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and so fails the next check.
    const Json message = Json::parse(frame.data, nullptr, false);
    if (!message.is_object() || message.value("t", Json()) != "presence") {
        return std::nullopt;
    }
    const auto agent = message.find("agent");
    if (agent == message.end() || !agent->is_boolean()) {
        return std::nullopt;
    }
    return agent->get<bool>();
}

}  // namespace tessaran::relay
