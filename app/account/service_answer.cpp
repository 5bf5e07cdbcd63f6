/*
 * Splits an HTTP result into a JSON object for status 200 and an exception for any other status.
 * The body is decoded first in both cases, so a failed call can still supply its own code and
 * message.
 */
#include "app/account/service_answer.hpp"

#include "app/account/security_api_exception.hpp"
#include "app/account/service_json.hpp"
#include "app/core/errors.hpp"
#include "app/core/text.hpp"

namespace tessaran::account {
namespace {

// Answer body as JSON: anything but an object counts as the empty object.
Json answerObject(const std::string& body) {
    // Checked before parsing, because the lenient parse below would turn bad bytes into an empty
    // object and hide the damage.
    if (!text::isValidUtf8(body)) {
        throw FormatError("The quillarno service sent an answer that is not valid UTF-8.");
    }
    Json parsed = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    return parsed.is_object() ? std::move(parsed) : Json::object();
}

// With status 503 and an empty object this gives code "error" and "The request failed (503).".
SecurityApiException serviceError(int status, const Json& answer) {
    auto code = optionalText(answer, "code");
    auto message = optionalText(answer, "error");
    return SecurityApiException(
        status, code ? std::move(*code) : "error",
        message ? std::move(*message) : "The request failed (" + std::to_string(status) + ").");
}

}  // namespace

Json serviceAnswer(int status, const std::string& body) {
    Json answer = answerObject(body);
    if (status != 200) {
        throw serviceError(status, answer);
    }
    return answer;
}

std::vector<std::string> recoveryCodesOf(const Json& answer) {
    std::vector<std::string> codes;
    for (const Json& entry : requiredArray(answer, "recoveryCodes")) {
        // One bad entry refuses the whole list, so a caller never gets a partial set.
        if (!entry.is_string()) {
            throw StoredTypeError("The quillarno service sent a recovery code that is not a text.");
        }
        codes.push_back(entry.get<std::string>());
    }
    return codes;
}

}  // namespace tessaran::account
