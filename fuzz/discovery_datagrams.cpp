// Discovery datagrams as the responder reads them. With the first byte's low bit set the target
// proves the datagram's nonce itself, so the answering branch is reached.
#include "app/agent/discovery_responder.hpp"
#include "app/core/crypto.hpp"
#include "app/core/json.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_secret.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaran;
    fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    std::string datagram = input.rest();
    if (flags & 0x01) {
        Json probe = Json::parse(datagram, nullptr, /*allow_exceptions=*/false);
        if (probe.is_object() && probe.contains("nonce") && probe["nonce"].is_string()) {
            probe["proof"] = crypto::hmacSha256Hex(
                fuzz::kSecret, "discover\\n" + probe["nonce"].get<std::string>());
            datagram = probe.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
    }
    const auto answer = agent::discoveryAnswer(datagram, fuzz::kSecret);
    if (answer) {
        // An answer is compact JSON with the nonce and its reply proof.
        const Json parsed = Json::parse(*answer);
        const auto nonce = parsed.at("nonce").get<std::string>();
        if (parsed.at("proof") != crypto::hmacSha256Hex(fuzz::kSecret, "reply\\n" + nonce)) {
            std::abort();
        }
    }
    return 0;
}
