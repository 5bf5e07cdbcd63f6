#pragma once

// Shared by the Beast-based clients of this folder only; nothing outside app/core/http sees Beast.
#include "app/core/http/http_client.hpp"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace tessaran::http {

// Status, headers with lower-case names, and the body (moved out of the answer).
ClientResponse toClientResponse(
    boost::beast::http::response<boost::beast::http::string_body>& answer);

}  // namespace tessaran::http
