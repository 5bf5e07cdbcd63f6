#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaran::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string target;  // as received, with any query
    std::string path;    // target without its query
    HeaderList headers;  // names in lower case
    std::string body;
    // False when the request declared a body larger than its path may carry (or no length);
    // the body was not read and the connection closes after the answer.
    bool bodyAccepted = true;
    std::optional<std::uint64_t> contentLength;
    std::string peer;  // remote IP address text, or "unknown"

    // The first header of that name (given in lower case), or the empty text.
    std::string_view header(std::string_view lowerName) const;
    // How many headers of that name (given in lower case) the request carries.
    std::size_t headerCount(std::string_view lowerName) const;
};

struct Response {
    int status = 200;
    std::string contentType;  // none when empty
    std::string body;
    HeaderList headers;
    // Work that runs after the answer has been written, still counted as part of the request.
    std::function<boost::asio::awaitable<void>()> afterSent;

    static Response empty(int status);
    static Response text(int status, std::string body);
    static Response json(int status, std::string body);
};

}  // namespace tessaran::http
