/*
 * Judges from the header fields alone whether the body's length can be told. Transfer-Encoding
 * lines are read as one comma-separated list, so splitting codings over several lines changes
 * nothing.
 */
#include "app/core/http/request_framing.hpp"

#include <boost/beast/core/string.hpp>

#include <string_view>

namespace tessaran::http {

namespace bhttp = boost::beast::http;

namespace {

// The result is a view into the argument and must not outlive it; text of blanks alone gives an
// empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool hasUnsupportedFraming(const bhttp::fields& head) {
    const auto [first, last] = head.equal_range(bhttp::field::transfer_encoding);
    if (first == last) {
        return false;
    }
    if (head.count(bhttp::field::content_length) > 0) {
        return true;
    }
    // Every line and every comma-separated element counts; empty elements are allowed by the
    // list syntax and ignored.
    int codings = 0;
    bool onlyChunked = true;
    for (auto field = first; field != last; ++field) {
        std::string_view rest = field->value();
        for (;;) {
            const auto comma = rest.find(',');
            const auto element = trimmed(rest.substr(0, comma));
            if (!element.empty()) {
                ++codings;
                onlyChunked = onlyChunked && boost::beast::iequals(element, "chunked");
            }
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    // "gzip, chunked" counts two codings and is unsupported, while ", Chunked" counts one and
    // passes. A field holding nothing but empty elements counts zero and is unsupported too.
    return codings != 1 || !onlyChunked;
}

}  // namespace tessaran::http
