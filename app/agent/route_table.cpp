#include "app/agent/route_table.hpp"

#include "app/actions/launch_collections.hpp"
#include "app/actions/launch_library.hpp"
#include "app/agent/agent_log.hpp"
#include "app/agent/known_routes.hpp"
#include "app/core/base64.hpp"
#include "app/core/errors.hpp"
#include "app/core/local_time.hpp"
#include "app/core/text.hpp"
#include "app/core/version.hpp"

#include <algorithm>
#include <charconv>

namespace tessaran::agent {
namespace {

constexpr int kDefaultPowerDelay = 15;
constexpr int kLongestPowerDelay = 300;

http::Response jsonAnswer(const Json& body) {
    return http::Response::json(200, body.dump());
}

constexpr const char* kTaskRefused =
    "Windows refused this process. It may be protected, already closed, or require administrator "
    "access.";
constexpr const char* kInvalidGroup = "Invalid application group.";
constexpr const char* kAppGone =
    "This app is no longer installed or its shortcut changed. The library was refreshed "
    "automatically.";
constexpr const char* kSelectionGone =
    "None of the selected apps are installed. The library was refreshed automatically.";

// Base64url route data that decodes to UTF-8 text.
std::optional<std::string> decodeRouteText(std::string_view data) {
    auto decoded = base64::decodeUrlPadded(data);
    if (!decoded || !text::isValidUtf8(*decoded)) {
        return std::nullopt;
    }
    return decoded;
}

http::Response notAvailableYet() {
    return http::Response::text(501, "This action is not available on this PC yet.");
}

}  // namespace

boost::asio::awaitable<http::Response> RouteTable::dispatch(std::string route) {
    if (route == "pairing-pending" || matchPairingDecision(route)) {
        if (!services_.pairing) {
            co_return http::Response::text(403, "Pairing confirmation did not match.");
        }
        const auto now = nowUnixSeconds();
        co_return route == "pairing-pending" ? services_.pairing->listPending(now)
                                             : services_.pairing->decide(route, now);
    }
    if (route == "status") {
        co_return co_await status();
    }
    if (route == "diagnostics") {
        co_return co_await diagnostics();
    }
    if (route == "logs") {
        co_return co_await logs();
    }
    if (route == "running-apps") {
        co_return co_await runningApps();
    }
    if (route.starts_with("end-task/")) {
        co_return co_await endTask(std::string_view(route).substr(9));
    }
    if (route.starts_with("end-app/")) {
        co_return co_await endApp(std::string_view(route).substr(8));
    }
    if (route == "catalog") {
        co_return co_await catalog();
    }
    if (route == "discover") {
        co_return co_await discover();
    }
    if (route == "modes") {
        co_return co_await modes();
    }
    if (route.starts_with("mode-upsert/")) {
        co_return co_await upsertMode(std::string_view(route).substr(12));
    }
    if (route.starts_with("mode-delete/")) {
        co_return co_await deleteMode(route.substr(12));
    }
    if (route.starts_with("open-url/")) {
        co_return co_await openUrl(std::string_view(route).substr(9));
    }
    const auto powerRoute = matchPowerRoute(route);
    if (!powerRoute) {
        if (route.starts_with("launch/")) {
            std::vector<std::string> one{route.substr(7)};
            co_return co_await launch(std::move(one), kAppGone);
        }
        if (route.starts_with("launch-selected/")) {
            co_return co_await launch(
                actions::selectedLaunchIds(std::string_view(route).substr(16)), kSelectionGone);
        }
        if (route == "lock") {
            co_return powerNow(platform::PowerAction::Lock, "PC lock requested");
        }
        if (route == "sleep") {
            co_return powerNow(platform::PowerAction::Sleep, "PC sleep requested");
        }
        if (route == "cancel") {
            co_return powerNow(platform::PowerAction::Cancel, "Shutdown or restart cancelled");
        }
        co_return notAvailableYet();
    }
    co_return co_await power(powerRoute->restart, powerRoute->delaySeconds);
}

boost::asio::awaitable<http::Response> RouteTable::status() {
    const Json config = services_.config.readConfig();
    Json body = Json::object();
    body["ready"] = true;
    body["catalogCount"] = actions::launchItemsOf(config).size();
    body["modeCount"] = actions::modesOf(config).size();
    body["agentVersion"] = kAgentVersion;
    co_return jsonAnswer(body);
}

boost::asio::awaitable<http::Response> RouteTable::diagnostics() {
    const Json config = services_.config.readConfig();
    const auto catalogCount = actions::launchItemsOf(config).size();
    const auto modeCount = actions::modesOf(config).size();
    const bool autoStart = co_await services_.autoStart.isEnabled();
    const auto addresses = services_.localIpv4s();
    if (!startedAt_) {
        startedAt_ = localIsoTimestamp(std::chrono::system_clock::now());
    }
    Json body = Json::object();
    body["version"] = kAgentVersion;
    body["autoStart"] = autoStart;
    body["addresses"] = addresses;
    body["catalogCount"] = catalogCount;
    body["modeCount"] = modeCount;
    body["startedAt"] = *startedAt_;
    co_return jsonAnswer(body);
}

boost::asio::awaitable<http::Response> RouteTable::logs() {
    auto entries = readLogs(services_.config);
    Json list = Json::array();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        list.push_back(it->toJson());
    }
    Json body = Json::object();
    body["entries"] = std::move(list);
    co_return jsonAnswer(body);
}

boost::asio::awaitable<http::Response> RouteTable::power(bool restart, std::optional<int> delay) {
    const int seconds = std::clamp(delay.value_or(kDefaultPowerDelay), 0, kLongestPowerDelay);
    const char* word = restart ? "restart" : "shutdown";
    auto result = co_await services_.runner.run(services_.powerCommand(
        restart ? platform::PowerAction::Restart : platform::PowerAction::Shutdown, seconds));
    if (result.exitCode != 0) {
        auto answer = http::Response::text(500, "Power command failed: " + result.errorOutput);
        co_await appendLogQuietly(services_.config, "ERROR",
                                  std::string("Power command failed: ") + word);
        co_return answer;
    }
    Json body = Json::object();
    body["scheduled"] = word;
    body["seconds"] = seconds;
    auto answer = jsonAnswer(body);
    co_await appendLogQuietly(services_.config, "INFO",
                              restart ? "Restart scheduled" : "Shutdown scheduled");
    co_return answer;
}

boost::asio::awaitable<http::Response> RouteTable::runningApps() {
    const auto apps = co_await services_.runningApps->readRunningApps();
    Json list = Json::array();
    for (const auto& app : apps) {
        list.push_back(app.toJson());
    }
    Json body = Json::object();
    body["apps"] = std::move(list);
    co_return jsonAnswer(body);
}

// PID or PID/NAME. Without a name only a process with a main window may be closed.
boost::asio::awaitable<http::Response> RouteTable::endTask(std::string_view rest) {
    const auto slash = rest.find('/');
    const auto idText = rest.substr(0, slash);
    std::int64_t id = 0;
    const auto parsed = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    bool closed = false;
    if (parsed.ec == std::errc() && parsed.ptr == idText.data() + idText.size() && id > 0) {
        std::optional<std::string> expectedName;
        bool understood = true;
        if (slash != std::string_view::npos) {
            expectedName = decodeRouteText(rest.substr(slash + 1));
            understood = expectedName && !expectedName->empty();
        }
        if (understood) {
            const bool requireWindow = !expectedName.has_value();
            closed = co_await services_.runningApps->endRunningApp(id, std::move(expectedName),
                                                                   requireWindow);
        }
    }
    if (!closed) {
        auto answer = http::Response::text(400, kTaskRefused);
        co_await appendLogQuietly(services_.config, "WARNING", "A task close request was refused");
        co_return answer;
    }
    Json body = Json::object();
    body["closed"] = id;
    auto answer = jsonAnswer(body);
    co_await appendLogQuietly(services_.config, "INFO", "A running process was closed");
    co_return answer;
}

boost::asio::awaitable<http::Response> RouteTable::endApp(std::string_view data) {
    const auto name = decodeRouteText(data);
    std::optional<actions::GroupCloseResult> result;
    std::string failure = kInvalidGroup;
    if (name && actions::isSafeProcessName(*name)) {
        try {
            result = co_await services_.runningApps->endRunningAppGroup(*name);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!result) {
        auto answer =
            http::Response::text(400, "Could not close this application group: " + failure);
        co_await appendLogQuietly(services_.config, "WARNING",
                                  "An application group close was refused");
        co_return answer;
    }
    auto answer = jsonAnswer(result->toJson());
    co_await appendLogQuietly(services_.config, "INFO", "Application group closed: " + *name);
    co_return answer;
}

// The controller gets its empty 200 before the workstation locks or sleeps; the command's own
// outcome is not reported.
http::Response RouteTable::powerNow(platform::PowerAction action, const char* logLine) {
    auto answer = http::Response::empty(200);
    answer.afterSent = [this, action, logLine]() -> boost::asio::awaitable<void> {
        co_await appendLogQuietly(services_.config, "INFO", logLine);
        co_await services_.runner.run(services_.powerCommand(action, 0));
    };
    return answer;
}

boost::asio::awaitable<http::Response> RouteTable::catalog() {
    if (!services_.catalog) {
        co_return notAvailableYet();
    }
    Json body = Json::object();
    body["items"] = actions::phoneCatalogEntries(services_.catalog->readPhoneCatalog());
    co_return jsonAnswer(body);
}

boost::asio::awaitable<http::Response> RouteTable::discover() {
    if (!services_.discovery) {
        co_return notAvailableYet();
    }
    const int count =
        co_await actions::discoverAndSaveLaunchItems(services_.config, *services_.discovery);
    Json body = Json::object();
    body["discovered"] = count;
    auto answer = jsonAnswer(body);
    co_await appendLogQuietly(services_.config, "INFO",
                              "Automatic discovery: " + std::to_string(count) + " apps");
    co_return answer;
}

boost::asio::awaitable<http::Response> RouteTable::modes() {
    co_return jsonAnswer(actions::modesAnswer(actions::readModes(services_.config)));
}

// Data that does not decode, is not a collection object, or holds a collection that fails its
// checks gets an empty 400. The window calls upsertMode itself and shows the sentence.
boost::asio::awaitable<http::Response> RouteTable::upsertMode(std::string_view data) {
    const auto text = decodeRouteText(data);
    if (!text) {
        co_return http::Response::empty(400);
    }
    std::optional<actions::LaunchProfile> profile;
    try {
        profile = actions::modeFromRouteText(*text);
    } catch (const std::exception&) {
        co_return http::Response::empty(400);
    }
    try {
        co_await actions::upsertMode(services_.config, *profile);
    } catch (const FormatError&) {
        co_return http::Response::empty(400);
    }
    Json body = Json::object();
    body["saved"] = profile->id;
    auto answer = jsonAnswer(body);
    co_await appendLogQuietly(services_.config, "INFO", "Collection saved: " + profile->name);
    co_return answer;
}

boost::asio::awaitable<http::Response> RouteTable::deleteMode(std::string id) {
    try {
        co_await actions::deleteMode(services_.config, std::move(id));
    } catch (const FormatError&) {
        co_return http::Response::empty(400);
    }
    Json body = Json::object();
    body["deleted"] = true;
    auto answer = jsonAnswer(body);
    co_await appendLogQuietly(services_.config, "INFO", "Launch collection deleted");
    co_return answer;
}

boost::asio::awaitable<http::Response> RouteTable::openUrl(std::string_view data) {
    if (!services_.launcher) {
        co_return notAvailableYet();
    }
    auto url = decodeRouteText(data);
    if (!url) {
        co_return http::Response::empty(400);
    }
    try {
        co_await services_.launcher->openUrl(std::move(*url));
    } catch (const FormatError&) {
        co_return http::Response::empty(400);
    }
    co_return http::Response::empty(200);
}

boost::asio::awaitable<http::Response> RouteTable::launch(std::vector<std::string> ids,
                                                          const char* noneStarted) {
    if (!services_.launcher) {
        co_return notAvailableYet();
    }
    const int count = co_await services_.launcher->launchItemIds(std::move(ids));
    if (count == 0) {
        co_return http::Response::text(404, noneStarted);
    }
    Json body = Json::object();
    body["launched"] = count;
    co_return jsonAnswer(body);
}

}  // namespace tessaran::agent
