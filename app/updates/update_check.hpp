#pragma once

#include "app/updates/update_info.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace tessaran::updates {

struct UpdateCheckOutcome {
    enum class Kind {
        NoUpdate,       // the service requires nothing newer
        NotConfigured,  // no service address in this build: nothing was asked
        Accepted,       // `update` holds the required update; the update screen takes over
        Failed,         // `error` says why; the user goes on to the main page all the same
    };
    Kind kind = Kind::NoUpdate;
    std::optional<UpdateInfo> update;
    std::string error;
};

struct UpdateCheckLimits {
    std::chrono::milliseconds connectTimeout{5'000};
    // The whole answer, body included.
    std::chrono::milliseconds answerTimeout{8'000};
};

// Asks the product service which version Windows needs (GET /v1/updates/current?platform=windows
// on the base URL, redirects not followed). An empty base URL ends the check at once as
// NotConfigured. Never throws: every failure becomes Failed, and its "Update check skipped: " line
// goes to the debug output. The connection is closed whatever happens.
boost::asio::awaitable<UpdateCheckOutcome> checkForUpdate(std::string serviceBaseUrl,
                                                          UpdateCheckLimits limits = {});
// The same against the service this build is configured for.
boost::asio::awaitable<UpdateCheckOutcome> checkForUpdate();

// The diagnostic line written for a failed check.
std::string updateCheckDiagnostic(const std::string& error);

// The brief notice a check shows: only a check the user asked for (manual) says anything, and
// only when it asked the service and did not find an update.
std::optional<std::string> updateCheckNotice(const UpdateCheckOutcome& outcome, bool manual);

}  // namespace tessaran::updates
