/*
 * Reads the agent's answer about waiting phones and picks the next one to offer the user. Input of
 * the wrong shape yields nothing instead of throwing, and single malformed entries are passed
 * over.
 */
#include "app/desktop/agent_pages/pairing_requests.hpp"

#include "app/core/json.hpp"
#include "app/core/text.hpp"

namespace tessaran::desktop {
namespace {

// A missing member and one that is not a string both read as empty, so callers have one case to
// test.
std::string textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<PairingRequestOffer> firstUnhandledRequest(std::string_view answer,
                                                         const std::set<std::string>& handled) {
    const Json parsed = Json::parse(answer, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the next test.
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    const auto requests = parsed.find("requests");
    if (requests == parsed.end() || !requests->is_array()) {
        return std::nullopt;
    }
    for (const auto& request : *requests) {
        if (!request.is_object()) {
            continue;
        }
        std::string id = textOf(request, "id");
        if (id.empty() || handled.contains(id)) {
            continue;
        }
        std::string name = textOf(request, "name");
        // Trimming serves only the test; a name with visible text is shown as sent. A blank name
        // with model "X1" gives "Android phone · X1 wants to pair with this PC."
        if (text::trim(name).empty()) {
            name = "Android phone";
        }
        const std::string model = textOf(request, "model");
        std::string line =
            name + (model.empty() ? "" : " · " + model) + " wants to pair with this PC.";
        return PairingRequestOffer{std::move(id), std::move(line)};
    }
    return std::nullopt;
}

}  // namespace tessaran::desktop
