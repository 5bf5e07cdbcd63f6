#include "app/library/web_url.hpp"

#include "app/core/text.hpp"

#include <re2/re2.h>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <string>

namespace tessaran::actions {
namespace {

constexpr std::size_t kMaxUrlLength = 1500;

// White space as the rest of the system counts it (ASCII and the Unicode spaces), the control
// characters with DEL, and the nine characters that have a meaning to shells and HTML.
const RE2& refusedCharacter() {
    static const RE2 pattern(R"([\s\p{Z}\x{85}\x{FEFF}\x00-\x1f\x7f"<>^`{}|\\])");
    return pattern;
}

// Links may name non-ASCII paths and hosts (IRIs); the URI grammar sees them percent-encoded.
std::string asciiForm(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
        }
    }
    return out;
}

// Browsers read "[" and "]" outside the host, and a "#" after the one that starts the fragment, as
// plain characters; the strict URI grammar refuses them. The copy to parse has them
// percent-encoded; the host, where brackets mark an IPv6 address, is left as written.
std::string leniently(std::string_view text) {
    std::size_t start = 0;
    const auto colon = text.find(':');
    if (colon != std::string_view::npos && text.substr(colon + 1).starts_with("//")) {
        start = std::min(text.find_first_of("/?#", colon + 3), text.size());
    }
    std::string out(text.substr(0, start));
    bool inFragment = false;
    for (const char c : text.substr(start)) {
        if (c == '[') {
            out += "%5B";
        } else if (c == ']') {
            out += "%5D";
        } else if (c == '#' && inFragment) {
            out += "%23";
        } else {
            inFragment = inFragment || c == '#';
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

bool isSafeWebUrl(std::string_view text) {
    if (!text::isValidUtf8(text)) {
        return false;
    }
    const std::size_t length = text::utf16Length(text);
    if (length < 1 || length > kMaxUrlLength) {
        return false;
    }
    if (RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), refusedCharacter())) {
        return false;
    }
    const std::string ascii = leniently(asciiForm(text));
    const auto uri = boost::urls::parse_uri(ascii);
    if (!uri) {
        return false;
    }
    const auto scheme = uri->scheme_id();
    if (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https) {
        return false;
    }
    return !uri->encoded_host().empty() && !uri->has_userinfo();
}

}  // namespace tessaran::actions
