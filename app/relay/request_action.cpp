/*
 * Sends an action to the PC's local HTTP API as a POST whose path is the action and whose headers
 * carry the signature. One entry point creates the timestamp, nonce and signature and hands them
 * to the other, which makes the single attempt and turns the answer into a body or an exception.
 */
#include "app/relay/request_action.hpp"

#include "app/core/http/http_client.hpp"
#include "app/core/local_time.hpp"
#include "app/core/request_signing.hpp"
#include "app/core/text.hpp"

namespace tessaran::relay {

boost::asio::awaitable<std::string> requestAction(Device device, std::string action,
                                                  LocalRequestLimits limits) {
    const std::int64_t timestamp = nowUnixSeconds();
    const std::string nonce = signing::newNonce();
    // Covers the same action text that later becomes the request path; altering either alone would
    // invalidate the signature.
    const std::string signature =
        signing::requestSignature(device.secret, timestamp, nonce, action);
    co_return co_await requestLocalAction(device, action, timestamp, nonce, signature, limits);
}

boost::asio::awaitable<std::string> requestLocalAction(Device device, std::string action,
                                                       std::int64_t timestamp, std::string nonce,
                                                       std::string signature,
                                                       LocalRequestLimits limits) {
    http::ClientRequest request;
    request.method = "POST";
    request.target = "/" + action;
    request.headers = signing::signedHeaders(timestamp, nonce, signature);
    http::ClientLimits clientLimits;
    clientLimits.connectTimeout = limits.connect;
    clientLimits.totalTimeout = limits.total;
    auto response =
        co_await http::fetch(device.agentIp, limits.port, std::move(request), clientLimits);
    // Checked before the status, so a refusal with an undecodable body surfaces as a plain
    // runtime_error, not as AgentRefusal.
    if (!text::isValidUtf8(response.body)) {
        throw std::runtime_error("The PC's answer is not valid UTF-8 text.");
    }
    // Other success codes such as 204 count as refusals too. An empty 403 yields "The PC rejected
    // the request (403)."
    if (response.status != 200) {
        throw AgentRefusal(response.status, response.body.empty()
                                                ? "The PC rejected the request (" +
                                                      std::to_string(response.status) + ")."
                                                : response.body);
    }
    co_return response.body;
}

}  // namespace tessaran::relay
