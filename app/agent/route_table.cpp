#include "app/agent/route_table.hpp"

#include "app/agent/agent_log.hpp"
#include "app/agent/known_routes.hpp"
#include "app/core/base64.hpp"
#include "app/core/local_time.hpp"
#include "app/core/text.hpp"
#include "app/core/version.hpp"

#include <algorithm>
#include <charconv>

namespace tessaran::agent {
namespace {

constexpr int kDefaultPowerDelay = 15;
constexpr int kLongestPowerDelay = 300;

std::size_t storedCount(const Json& config, const char* key) {
    const auto it = config.find(key);
    if (it == config.end() || it->is_null()) {
        return 0;
    }
    if (!it->is_array()) {
        throw std::runtime_error(std::string("The stored ") + key + " are not a list.");
    }
    return it->size();
}

http::Response jsonAnswer(const Json& body) {
    return http::Response::json(200, body.dump());
}

constexpr const char* kTaskRefused =
    "Windows refused this process. It may be protected, already closed, or require administrator "
    "access.";
constexpr const char* kInvalidGroup = "Invalid application group.";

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
    const auto powerRoute = matchPowerRoute(route);
    if (!powerRoute) {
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
    body["catalogCount"] = storedCount(config, "launchItems");
    body["modeCount"] = storedCount(config, "modes");
    body["agentVersion"] = kAgentVersion;
    co_return jsonAnswer(body);
}

boost::asio::awaitable<http::Response> RouteTable::diagnostics() {
    const Json config = services_.config.readConfig();
    const auto catalogCount = storedCount(config, "launchItems");
    const auto modeCount = storedCount(config, "modes");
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
        co_await appendLog(services_.config, "ERROR", std::string("Power command failed: ") + word);
        co_return answer;
    }
    Json body = Json::object();
    body["scheduled"] = word;
    body["seconds"] = seconds;
    auto answer = jsonAnswer(body);
    co_await appendLog(services_.config, "INFO",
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
        co_await appendLog(services_.config, "WARNING", "A task close request was refused");
        co_return answer;
    }
    Json body = Json::object();
    body["closed"] = id;
    auto answer = jsonAnswer(body);
    co_await appendLog(services_.config, "INFO", "A running process was closed");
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
        co_await appendLog(services_.config, "WARNING", "An application group close was refused");
        co_return answer;
    }
    auto answer = jsonAnswer(result->toJson());
    co_await appendLog(services_.config, "INFO", "Application group closed: " + *name);
    co_return answer;
}

// The controller gets its empty 200 before the workstation locks or sleeps; the command's own
// outcome is not reported.
http::Response RouteTable::powerNow(platform::PowerAction action, const char* logLine) {
    auto answer = http::Response::empty(200);
    answer.afterSent = [this, action, logLine]() -> boost::asio::awaitable<void> {
        co_await appendLog(services_.config, "INFO", logLine);
        co_await services_.runner.run(services_.powerCommand(action, 0));
    };
    return answer;
}

}  // namespace tessaran::agent
