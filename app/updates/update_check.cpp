/*
 * Asks the update service for its current answer and reduces every standard exception on the way
 * to an outcome value. The address is checked first, then one request is made, and the body goes
 * to readUpdateInformation, whose result decides between an accepted update and none. A separate
 * function later turns the outcome into a notice, depending on whether the user asked for the
 * check.
 */
#include "app/updates/update_check.hpp"

#include "app/core/build_settings.hpp"
#include "app/core/http/https_client.hpp"
#include "app/core/text.hpp"
#include "app/platform/debug_output.hpp"
#include "app/updates/update_error.hpp"
#include "app/updates/update_texts.hpp"

namespace tessaran::updates {

namespace asio = boost::asio;

namespace {

constexpr const char* kUpdatePath = "/v1/updates/current?platform=windows";
// The answer is a handful of short members.
constexpr std::size_t kAnswerLimit = 1024 * 1024;

}  // namespace

asio::awaitable<UpdateCheckOutcome> checkForUpdate(std::string serviceBaseUrl,
                                                   UpdateCheckLimits limits) {
    const std::string base = text::trim(serviceBaseUrl);
    UpdateCheckOutcome outcome;
    if (base.empty()) {
        outcome.kind = UpdateCheckOutcome::Kind::NotConfigured;
        co_return outcome;
    }
    try {
        const auto address = http::parseHttpsUrl(base);
        if (!address) {
            // Thrown only to reach the handler below, so a bad address ends as Failed like a
            // network error does.
            throw UpdateError("Update service must use HTTPS.");
        }
        http::ClientRequest request;
        request.method = "GET";
        request.target = kUpdatePath;
        http::HttpsLimits httpsLimits;
        httpsLimits.connectTimeout = limits.connectTimeout;
        httpsLimits.answerTimeout = limits.answerTimeout;
        httpsLimits.bodyLimit = kAnswerLimit;
        const auto response =
            co_await http::fetchHttps(address->host, address->port, request, httpsLimits);
        if (response.status != 200) {
            throw UpdateError("Update service returned " + std::to_string(response.status) + ".");
        }
        // The base goes along because the download link must share its origin.
        outcome.update = readUpdateInformation(response.body, base);
        outcome.kind = outcome.update ? UpdateCheckOutcome::Kind::Accepted
                                      : UpdateCheckOutcome::Kind::NoUpdate;
    } catch (const std::exception& e) {
        // Replaces the whole outcome, so nothing filled in before the failure remains, and copies
        // the message while the exception still exists.
        outcome = UpdateCheckOutcome{UpdateCheckOutcome::Kind::Failed, std::nullopt, e.what()};
        platform::writeDebugLine(updateCheckDiagnostic(outcome.error));
    }
    co_return outcome;
}

asio::awaitable<UpdateCheckOutcome> checkForUpdate() {
    co_return co_await checkForUpdate(build::serviceBaseUrl());
}

std::string updateCheckDiagnostic(const std::string& error) {
    return "Update check skipped: " + error;
}

std::optional<std::string> updateCheckNotice(const UpdateCheckOutcome& outcome, bool manual) {
    if (!manual) {
        return std::nullopt;
    }
    switch (outcome.kind) {
        case UpdateCheckOutcome::Kind::NoUpdate:
            return kLatestVersionNotice;
        case UpdateCheckOutcome::Kind::Failed:
            return kCheckFailedNotice;
        case UpdateCheckOutcome::Kind::NotConfigured:
        // An unconfigured build asked nothing, and an accepted update has its own screen, so
        // neither gets a notice.
        case UpdateCheckOutcome::Kind::Accepted:
            break;
    }
    return std::nullopt;
}

}  // namespace tessaran::updates
