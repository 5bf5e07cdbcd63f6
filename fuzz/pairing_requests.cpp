// Phone pairing as the agent answers it: request bodies to /v1/pairing/request, status queries
// and the PC's decisions. With the first byte's low bit set the target signs the body's offer
// with the fixed secret (bit 1 also makes it current), so accepted requests are reachable; bit 2
// asks for the status of the request just made and bit 3 approves it with its code.
#include "app/agent/request_auth.hpp"
#include "app/pairing/pairing_offer.hpp"
#include "app/pairing/pairing_paths.hpp"
#include "app/pairing/phone_pairing.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_secret.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace tessaran;

http::Request request(std::string method, std::string target, std::string peer) {
    http::Request out;
    out.method = std::move(method);
    out.target = std::move(target);
    out.path = out.target.substr(0, out.target.find('?'));
    out.peer = std::move(peer);
    return out;
}

std::string signedBody(const std::string& body, bool current) {
    Json parsed = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object() || !parsed.contains("offer") || !parsed["offer"].is_object()) {
        return body;
    }
    Json& offer = parsed["offer"];
    if (current) {
        offer["expires"] = fuzz::kNow + 60;
    }
    offer["proof"] = agent::pairingProof(fuzz::kSecret, offer);
    return parsed.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    const std::string contentType = input.part();
    const std::string peer = input.part();
    const std::string statusQuery = input.part();
    const std::string decision = input.part();
    std::string body = input.rest();
    if (flags & 0x01) {
        body = signedBody(body, (flags & 0x02) != 0);
    }

    agent::PhonePairing pairing;
    agent::RequestAuthenticator limit;
    auto post = request((flags & 0x10) ? "PUT" : "POST", std::string(agent::kPairingRequestPath),
                        peer.empty() ? "192.168.1.30" : peer);
    post.headers = {{"content-type", contentType}};
    post.body = body;
    if (!(flags & 0x20)) {
        post.contentLength = body.size();
    }
    const auto answer = pairing.handleRequest(post, fuzz::kSecret, fuzz::kNow, limit);

    std::string id;
    if (answer.status == 200) {
        id = Json::parse(answer.body).at("requestId").get<std::string>();
    }
    const std::string query = (flags & 0x04) && !id.empty() ? "id=" + id : statusQuery;
    pairing.handleStatus(
        request("GET", std::string(agent::kPairingStatusPath) + "?" + query, "192.168.1.30"),
        fuzz::kSecret, fuzz::kNow, limit);
    if ((flags & 0x08) && !id.empty()) {
        const Json sent = Json::parse(body, nullptr, false);
        const std::string code = sent.value("code", "");
        pairing.decide("pairing-approve/" + id + "/" + code, fuzz::kNow);
        const auto status = pairing.handleStatus(
            request("GET", std::string(agent::kPairingStatusPath) + "?id=" + id, "192.168.1.30"),
            fuzz::kSecret, fuzz::kNow, limit);
        if (status.status == 200 && Json::parse(status.body).value("secret", "") != "" &&
            Json::parse(status.body).value("secret", "") != fuzz::kSecret) {
            std::abort();
        }
    }
    pairing.decide(decision, fuzz::kNow);
    pairing.listPending(fuzz::kNow);
    return 0;
}
