// Relay frames as the agent opens them: the envelope with the relay key of a fixed secret, then
// the request inside. With the first byte's low bit set the rest is taken as the inner message
// and sealed by the target (its bit 1 also signs a request), so the checks behind the
// authentication tag are reached; the controller's readings of the same frame run too.
#include "app/core/request_signing.hpp"
#include "app/relay/relay_envelope.hpp"
#include "app/relay/relay_messages.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_secret.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace tessaran;

const crypto::Bytes kNonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

void signRequest(Json& message) {
    const auto timestamp = message.find("timestamp");
    const auto nonce = message.find("nonce");
    const auto action = message.find("action");
    if (timestamp != message.end() && timestamp->is_number_integer() && nonce != message.end() &&
        nonce->is_string() && action != message.end() && action->is_string()) {
        message["signature"] =
            signing::requestSignature(fuzz::kSecret, timestamp->get<std::int64_t>(),
                                      nonce->get<std::string>(), action->get<std::string>());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    relay::RelayFrame frame{.isText = (flags & 0x04) == 0, .data = input.rest()};
    if (flags & 0x01) {
        Json message = Json::parse(frame.data, nullptr, /*allow_exceptions=*/false);
        if (message.is_discarded()) {
            return 0;
        }
        if ((flags & 0x02) && message.is_object()) {
            signRequest(message);
        }
        try {
            frame.data = relay::encryptRelayEnvelopeWithNonce(fuzz::kSecret, message, kNonce);
        } catch (const Json::type_error&) {
            return 0;  // text that is not UTF-8 cannot be sealed
        }
    }
    try {
        relay::decryptRelayEnvelope(fuzz::kSecret, frame);
    } catch (const relay::RelayEnvelopeError&) {
    }
    if (const auto request = relay::openRelayRequest(fuzz::kSecret, frame)) {
        if (request->nonce.size() != 24 || request->action.empty() ||
            request->signature != signing::requestSignature(fuzz::kSecret, request->timestamp,
                                                            request->nonce, request->action)) {
            std::abort();
        }
    }
    relay::openRelayResponse(fuzz::kSecret, frame);
    relay::presenceOf(frame);
    return 0;
}
