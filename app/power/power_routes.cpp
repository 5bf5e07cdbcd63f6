/*
 * Registers the power routes and answers them in two ways. Shutdown and restart run their command
 * first, so the reply can report failure or the delay in force. Lock, sleep and cancel share
 * powerNow, which replies at once and leaves logging and the command to a step run after sending.
 */
#include "app/power/power_routes.hpp"

#include "app/power/power_route_pattern.hpp"
#include "app/routing/route_context.hpp"
#include "app/store/agent_log.hpp"

#include <algorithm>

namespace tessaran::agent {
namespace {

constexpr int kDefaultPowerDelay = 15;
constexpr int kLongestPowerDelay = 300;

boost::asio::awaitable<http::Response> power(RouteContext& context, RouteParts parts) {
    // The bindings follow the member order of PowerRoute, so reordering that struct would change
    // their meaning.
    const auto [restart, delay] = powerRouteOf(parts);
    // No delay gives 15 seconds, 999 is cut to 300, and 0 stays 0.
    const int seconds = std::clamp(delay.value_or(kDefaultPowerDelay), 0, kLongestPowerDelay);
    const char* word = restart ? "restart" : "shutdown";
    auto result = co_await context.services.runner.run(context.services.powerCommand(
        restart ? platform::PowerAction::Restart : platform::PowerAction::Shutdown, seconds));
    if (result.exitCode != 0) {
        auto answer = http::Response::text(500, "Power command failed: " + result.errorOutput);
        co_await appendLogQuietly(context.services.config, "ERROR",
                                  std::string("Power command failed: ") + word);
        co_return answer;
    }
    Json body = Json::object();
    body["scheduled"] = word;
    // This is the delay after clamping, which can be shorter than the one in the route.
    body["seconds"] = seconds;
    auto answer = http::Response::json(200, body.dump());
    co_await appendLogQuietly(context.services.config, "INFO",
                              restart ? "Restart scheduled" : "Shutdown scheduled");
    co_return answer;
}

// The controller gets its empty 200 before the workstation locks or sleeps; the command's own
// outcome is not reported.
http::Response powerNow(RouteContext& context, platform::PowerAction action, const char* logLine) {
    auto answer = http::Response::empty(200);
    // The context is captured by reference and must outlive this step. The captures live in the
    // lambda object, not in the coroutine, so the stored lambda must also stay alive until the
    // coroutine finishes.
    answer.afterSent = [&context, action, logLine]() -> boost::asio::awaitable<void> {
        // The log line comes first, since the command may put the machine to sleep.
        co_await appendLogQuietly(context.services.config, "INFO", logLine);
        co_await context.services.runner.run(context.services.powerCommand(action, 0));
    };
    return answer;
}

boost::asio::awaitable<http::Response> lockNow(RouteContext& context, RouteParts) {
    co_return powerNow(context, platform::PowerAction::Lock, "PC lock requested");
}

boost::asio::awaitable<http::Response> sleepNow(RouteContext& context, RouteParts) {
    co_return powerNow(context, platform::PowerAction::Sleep, "PC sleep requested");
}

boost::asio::awaitable<http::Response> cancelPower(RouteContext& context, RouteParts) {
    co_return powerNow(context, platform::PowerAction::Cancel, "Shutdown or restart cancelled");
}

}  // namespace

void addPowerRoutes(RouteRegistry& routes) {
    routes.add(RoutePattern::exact("lock"), &lockNow);
    routes.add(RoutePattern::exact("sleep"), &sleepNow);
    routes.add(RoutePattern::exact("cancel"), &cancelPower);
    routes.add(powerRoutePattern(), &power);
}

}  // namespace tessaran::agent
