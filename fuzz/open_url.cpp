// open-url/ data as the route takes it: base64url text, then the web-link check the launcher
// applies before anything is opened.
#include "app/library/web_url.hpp"
#include "app/routing/route_answers.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaran;
    const std::string route(reinterpret_cast<const char*>(data), size);
    for (const std::string& url : {route, agent::decodeRouteText(route).value_or("")}) {
        if (!actions::isSafeWebUrl(url)) {
            continue;
        }
        // An accepted link is http or https and carries nothing a shell or a line could split at.
        std::string scheme = url.substr(0, 8);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const bool web = scheme.starts_with("http://") || scheme.starts_with("https://");
        const bool plain = std::none_of(url.begin(), url.end(), [](unsigned char c) {
            return c <= 0x20 || c == 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' ||
                   c == '^' || c == '`' || c == '{' || c == '}' || c == '|';
        });
        if (!web || !plain || url.size() > 1500 * 3) {
            std::abort();
        }
    }
    return 0;
}
