/*
 * Small helpers for route handlers: two build fixed-status answers and one decodes text carried in
 * a route.
 */
#include "app/routing/route_answers.hpp"

#include "app/core/base64.hpp"
#include "app/core/text.hpp"

namespace tessaran::agent {

http::Response jsonAnswer(const Json& body) {
    return http::Response::json(200, body.dump());
}

http::Response notAvailableYet() {
    return http::Response::text(501, "This action is not available on this PC yet.");
}

std::optional<std::string> decodeRouteText(std::string_view data) {
    auto decoded = base64::decodeUrlPadded(data);
    // Bad base64 and bad UTF-8 give the same empty result.
    if (!decoded || !text::isValidUtf8(*decoded)) {
        return std::nullopt;
    }
    return decoded;
}

}  // namespace tessaran::agent
