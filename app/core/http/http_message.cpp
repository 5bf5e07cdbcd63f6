/*
 * Looks up request headers and builds the common kinds of response. Lookups compare names exactly,
 * relying on the lower-case names that the server stores.
 */
#include "app/core/http/http_message.hpp"

namespace tessaran::http {

// The view points into the request's own headers and ends with them.
std::string_view Request::header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return value;
        }
    }
    return {};
}

std::size_t Request::headerCount(std::string_view lowerName) const {
    std::size_t count = 0;
    for (const auto& header : headers) {
        count += header.first == lowerName ? 1 : 0;
    }
    return count;
}

// Leaves contentType empty, so the server sends no Content-Type field.
Response Response::empty(int status) {
    Response r;
    r.status = status;
    return r;
}

Response Response::text(int status, std::string body) {
    Response r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = std::move(body);
    return r;
}

Response Response::json(int status, std::string body) {
    Response r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = std::move(body);
    return r;
}

}  // namespace tessaran::http
