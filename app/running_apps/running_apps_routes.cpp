/*
 * Answers requests that list the running programs and close one process or a whole application
 * group. The path pieces arrive in parts; the closing handlers check them again, ask the shared
 * runningApps service to do the work and build the answer from its outcome. They answer refusals
 * with status 400 and write a log line last, through appendLogQuietly, so that a log that cannot
 * be stored does not change the answer.
 */
#include "app/running_apps/running_apps_routes.hpp"

#include "app/platform/system_texts.hpp"
#include "app/routing/route_answers.hpp"
#include "app/routing/route_context.hpp"
#include "app/running_apps/running_apps.hpp"
#include "app/store/agent_log.hpp"

#include <charconv>

namespace tessaran::agent {
namespace {

constexpr const char* kInvalidGroup = "Invalid application group.";

boost::asio::awaitable<http::Response> runningApps(RouteContext& context, RouteParts) {
    const auto apps = co_await context.services.runningApps->readRunningApps();
    Json list = Json::array();
    for (const auto& app : apps) {
        list.push_back(app.toJson());
    }
    Json body = Json::object();
    body["apps"] = std::move(list);
    co_return jsonAnswer(body);
}

// PID, and NAME when the route has one. Without a name only a process with a main window may be
// closed.
boost::asio::awaitable<http::Response> endTask(RouteContext& context, RouteParts parts) {
    const std::string_view idText = parts.at(0);
    std::int64_t id = 0;
    const auto parsed = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    bool closed = false;
    // from_chars stops at the first character that is not part of the number, so the pointer check
    // is what refuses text such as 12x, which would otherwise read as 12. An id that overflows
    // sets ec and is refused too.
    if (parsed.ec == std::errc() && parsed.ptr == idText.data() + idText.size() && id > 0) {
        std::optional<std::string> expectedName;
        bool understood = true;
        // A name that does not decode, or decodes to nothing, refuses the request instead of
        // falling back to closing by PID alone.
        if (parts.size() > 1) {
            expectedName = decodeRouteText(parts[1]);
            understood = expectedName && !expectedName->empty();
        }
        if (understood) {
            const bool requireWindow = !expectedName.has_value();
            closed = co_await context.services.runningApps->endRunningApp(
                id, std::move(expectedName), requireWindow);
        }
    }
    if (!closed) {
        auto answer = http::Response::text(400, platform::kProcessRefused);
        co_await appendLogQuietly(context.services.config, "WARNING",
                                  "A task close request was refused");
        co_return answer;
    }
    Json body = Json::object();
    body["closed"] = id;
    auto answer = jsonAnswer(body);
    co_await appendLogQuietly(context.services.config, "INFO", "A running process was closed");
    co_return answer;
}

boost::asio::awaitable<http::Response> endApp(RouteContext& context, RouteParts parts) {
    const auto name = decodeRouteText(parts.at(0));
    std::optional<actions::GroupCloseResult> result;
    std::string failure = kInvalidGroup;
    if (name && actions::isSafeProcessName(*name)) {
        try {
            result = co_await context.services.runningApps->endRunningAppGroup(*name);
        } catch (const std::exception& e) {
            // co_await is not allowed in a catch block, so only the text is kept here and the
            // empty result leads to the refusal below.
            failure = e.what();
        }
    }
    if (!result) {
        auto answer =
            http::Response::text(400, "Could not close this application group: " + failure);
        co_await appendLogQuietly(context.services.config, "WARNING",
                                  "An application group close was refused");
        co_return answer;
    }
    auto answer = jsonAnswer(result->toJson());
    co_await appendLogQuietly(context.services.config, "INFO",
                              "Application group closed: " + *name);
    co_return answer;
}

}  // namespace

void addRunningAppsRoutes(RouteRegistry& routes) {
    using P = RoutePattern;
    routes.add(P::exact("running-apps"), &runningApps);
    // The first digit must be 1 to 9, so 0 and 007 do not match. At most ten digits pass, and the
    // largest such id, 9999999999, fits the 64-bit integer in endTask.
    routes.add(P::prefix("end-task/", R"(^end-task/[1-9]\d{0,9}(?:/[A-Za-z0-9_-]{2,256})?$)", '/'),
               &endTask);
    routes.add(P::prefix("end-app/", R"(^end-app/[A-Za-z0-9_-]{2,256}$)"), &endApp);
}

}  // namespace tessaran::agent
