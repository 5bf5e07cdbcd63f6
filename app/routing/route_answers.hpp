#pragma once

#include "app/core/http/http_message.hpp"
#include "app/core/json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessaran::agent {

// 200 with the body as JSON.
http::Response jsonAnswer(const Json& body);

// 501 for a route this PC has no implementation of.
http::Response notAvailableYet();

// Base64url route data that decodes to UTF-8 text.
std::optional<std::string> decodeRouteText(std::string_view data);

}  // namespace tessaran::agent
