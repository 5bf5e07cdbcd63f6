#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessaran::desktop {

// A phone waiting to pair, as the approval dialog shows it.
struct PairingRequestOffer {
    std::string id;
    // "NAME[ · MODEL] wants to pair with this PC."
    std::string line;

    bool operator==(const PairingRequestOffer&) const = default;
};

// The first request of a pairing-pending answer that is an object with a non-empty id not in
// handled. Nothing when there is none or the answer is not {"requests": [...]}.
std::optional<PairingRequestOffer> firstUnhandledRequest(std::string_view answer,
                                                         const std::set<std::string>& handled);

}  // namespace tessaran::desktop
