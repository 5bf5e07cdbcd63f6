/*
 * Turns the words after "send" into the route of an action, and formats the answer for reading.
 * Known forms with an argument are checked and their data encoded; a single word is used as the
 * route itself. Misfits end in UsageError.
 */
#include "tools/tessaran_remote/action_forms.hpp"

#include "app/core/base64.hpp"
#include "app/core/json.hpp"
#include "tools/tessaran_remote/cli_arguments.hpp"

#include <algorithm>

namespace tessaran::remote {
namespace {

// Tests the text only: 1 and 4294967295 pass, while 0, 007, -5 and anything over ten digits fail.
bool isProcessId(const std::string& text) {
    return !text.empty() && text.size() <= 10 && text[0] != '0' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The counts include the form's own name, so "end-task PID NAME" counts as 3.
void expectCount(const std::vector<std::string>& args, std::size_t least, std::size_t most,
                 const std::string& form) {
    if (args.size() < least || args.size() > most) {
        throw UsageError("Usage: send " + form);
    }
}

}  // namespace

std::string routeData(const std::string& text) {
    std::string encoded = base64::encodeUrl(text);
    // "=" occurs only as padding at the end, so cutting at the first one is enough: "a" encodes to
    // "YQ==" and becomes "YQ".
    encoded.erase(std::find(encoded.begin(), encoded.end(), '='), encoded.end());
    return encoded;
}

std::string actionRoute(const std::vector<std::string>& args,
                        const std::function<std::string(const std::string&)>& readFile) {
    if (args.empty()) {
        throw UsageError("Name the action to send.");
    }
    const std::string& form = args[0];
    // Without an argument the word falls through to the end and is sent as a plain route; the
    // forms below do the same.
    if (form == "open-url" && args.size() > 1) {
        expectCount(args, 2, 2, "open-url URL");
        return "open-url/" + routeData(args[1]);
    }
    if (form == "end-app" && args.size() > 1) {
        expectCount(args, 2, 2, "end-app GROUP");
        return "end-app/" + routeData(args[1]);
    }
    if (form == "end-task" && args.size() > 1) {
        expectCount(args, 2, 3, "end-task PID [NAME]");
        if (!isProcessId(args[1])) {
            throw UsageError(
                "The process id must be a whole number from 1, without leading "
                "zeros.");
        }
        // The id goes in as plain digits, the name encoded: 1234 and "a" give "end-task/1234/YQ".
        return "end-task/" + args[1] + (args.size() == 3 ? "/" + routeData(args[2]) : "");
    }
    if (form == "mode-upsert" && args.size() > 1) {
        expectCount(args, 2, 2, "mode-upsert FILE.json");
        const Json collection = Json::parse(readFile(args[1]), nullptr, false);
        // With exceptions off, a failed parse yields a discarded value, which is no object either,
        // so this one test covers broken JSON too.
        if (!collection.is_object()) {
            throw UsageError("The file " + args[1] + " does not hold one JSON object.");
        }
        return "mode-upsert/" + routeData(collection.dump());
    }
    if (args.size() != 1) {
        throw UsageError(
            "Send one action, or one of the forms open-url, end-app, end-task and "
            "mode-upsert with their argument.");
    }
    std::string route = form.starts_with("/") ? form.substr(1) : form;
    // Reached for an empty argument and for "/" alone, since one leading slash has been dropped.
    if (route.empty()) {
        throw UsageError("Name the action to send.");
    }
    return route;
}

std::string prettyAnswer(const std::string& body) {
    const Json parsed = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        return body;
    }
    return parsed.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tessaran::remote
