#include "app/agent/route_table.hpp"

#include "app/actions/collection_store.hpp"
#include "app/actions/launch_library.hpp"
#include "app/agent/known_routes.hpp"
#include "app/core/base64.hpp"
#include "app/core/errors.hpp"
#include "app/core/local_time.hpp"
#include "app/core/text.hpp"
#include "app/diagnostics/diagnostics_routes.hpp"
#include "app/platform/system_texts.hpp"
#include "app/power/power_routes.hpp"
#include "app/store/agent_log.hpp"

#include <algorithm>
#include <charconv>

namespace tessaran::agent {
namespace {

http::Response jsonAnswer(const Json& body) {
    return http::Response::json(200, body.dump());
}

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

constexpr const char* kPairingNoMatch = "Pairing confirmation did not match.";

http::Response notAvailableYet() {
    return http::Response::text(501, "This action is not available on this PC yet.");
}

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
    if (parsed.ec == std::errc() && parsed.ptr == idText.data() + idText.size() && id > 0) {
        std::optional<std::string> expectedName;
        bool understood = true;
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

boost::asio::awaitable<http::Response> catalog(RouteContext& context, RouteParts) {
    if (!context.services.catalog) {
        co_return notAvailableYet();
    }
    Json body = Json::object();
    body["items"] = actions::phoneCatalogEntries(context.services.catalog->readPhoneCatalog());
    co_return jsonAnswer(body);
}

boost::asio::awaitable<http::Response> discover(RouteContext& context, RouteParts) {
    if (!context.services.discovery) {
        co_return notAvailableYet();
    }
    const int count = co_await actions::discoverAndSaveLaunchItems(context.services.config,
                                                                   *context.services.discovery);
    Json body = Json::object();
    body["discovered"] = count;
    auto answer = jsonAnswer(body);
    co_await appendLogQuietly(context.services.config, "INFO",
                              "Automatic discovery: " + std::to_string(count) + " apps");
    co_return answer;
}

boost::asio::awaitable<http::Response> modes(RouteContext& context, RouteParts) {
    co_return jsonAnswer(actions::modesAnswer(actions::readModes(context.services.config)));
}

// Data that does not decode, is not a collection object, or holds a collection that fails its
// checks gets an empty 400. The window calls upsertMode itself and shows the sentence.
boost::asio::awaitable<http::Response> upsertMode(RouteContext& context, RouteParts parts) {
    const auto text = decodeRouteText(parts.at(0));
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
        co_await actions::upsertMode(context.services.config, *profile);
    } catch (const FormatError&) {
        co_return http::Response::empty(400);
    }
    Json body = Json::object();
    body["saved"] = profile->id;
    auto answer = jsonAnswer(body);
    co_await appendLogQuietly(context.services.config, "INFO",
                              "Collection saved: " + profile->name);
    co_return answer;
}

boost::asio::awaitable<http::Response> deleteMode(RouteContext& context, RouteParts parts) {
    try {
        co_await actions::deleteMode(context.services.config, std::move(parts.at(0)));
    } catch (const FormatError&) {
        co_return http::Response::empty(400);
    }
    Json body = Json::object();
    body["deleted"] = true;
    auto answer = jsonAnswer(body);
    co_await appendLogQuietly(context.services.config, "INFO", "Launch collection deleted");
    co_return answer;
}

boost::asio::awaitable<http::Response> openUrl(RouteContext& context, RouteParts parts) {
    if (!context.services.launcher) {
        co_return notAvailableYet();
    }
    auto url = decodeRouteText(parts.at(0));
    if (!url) {
        co_return http::Response::empty(400);
    }
    try {
        co_await context.services.launcher->openUrl(std::move(*url));
    } catch (const FormatError&) {
        co_return http::Response::empty(400);
    }
    co_return http::Response::empty(200);
}

boost::asio::awaitable<http::Response> launch(RouteContext& context, std::vector<std::string> ids,
                                              const char* noneStarted) {
    if (!context.services.launcher) {
        co_return notAvailableYet();
    }
    const int count = co_await context.services.launcher->launchItemIds(std::move(ids));
    if (count == 0) {
        co_return http::Response::text(404, noneStarted);
    }
    Json body = Json::object();
    body["launched"] = count;
    co_return jsonAnswer(body);
}

boost::asio::awaitable<http::Response> pairingPending(RouteContext& context, RouteParts) {
    if (!context.services.pairing) {
        co_return http::Response::text(403, kPairingNoMatch);
    }
    co_return context.services.pairing->listPending(nowUnixSeconds());
}

boost::asio::awaitable<http::Response> pairingDecision(RouteContext& context, RouteParts parts) {
    if (!context.services.pairing) {
        co_return http::Response::text(403, kPairingNoMatch);
    }
    co_return context.services.pairing->decide(pairingDecisionOf(std::move(parts)),
                                               nowUnixSeconds());
}

boost::asio::awaitable<http::Response> launchOne(RouteContext& context, RouteParts parts) {
    std::vector<std::string> one{std::move(parts.at(0))};
    co_return co_await launch(context, std::move(one), kAppGone);
}

boost::asio::awaitable<http::Response> launchSelected(RouteContext& context, RouteParts parts) {
    co_return co_await launch(context, actions::selectedLaunchIds(parts.at(0)), kSelectionGone);
}

RouteRegistry makeSignedRoutes() {
    using P = RoutePattern;
    RouteRegistry routes;
    routes.add(P::exact("pairing-pending"), &pairingPending);
    routes.add(pairingDecisionPattern(), &pairingDecision);
    addDiagnosticsRoutes(routes);
    routes.add(P::exact("running-apps"), &runningApps);
    routes.add(P::prefix("end-task/", R"(^end-task/[1-9]\d{0,9}(?:/[A-Za-z0-9_-]{2,256})?$)", '/'),
               &endTask);
    routes.add(P::prefix("end-app/", R"(^end-app/[A-Za-z0-9_-]{2,256}$)"), &endApp);
    routes.add(P::exact("catalog"), &catalog);
    routes.add(P::exact("discover"), &discover);
    routes.add(P::exact("modes"), &modes);
    routes.add(P::prefix("mode-upsert/"), &upsertMode);
    routes.add(P::prefix("mode-delete/"), &deleteMode);
    routes.add(P::prefix("open-url/"), &openUrl);
    routes.add(P::prefix("launch/"), &launchOne);
    routes.add(P::prefix("launch-selected/"), &launchSelected);
    addPowerRoutes(routes);
    return routes;
}

}  // namespace

const RouteRegistry& signedRoutes() {
    static const RouteRegistry routes = makeSignedRoutes();
    return routes;
}

RouteTable::RouteTable(RouteServices services)
    : ownRunningApps_(services.runningApps ? nullptr
                                           : actions::makeSystemRunningApps(services.runner)),
      context_{std::move(services), std::nullopt, {}} {
    if (!context_.services.runningApps) {
        context_.services.runningApps = ownRunningApps_.get();
    }
}

boost::asio::awaitable<http::Response> RouteTable::dispatch(const SignedRoute& route,
                                                            RouteParts parts) {
    co_return co_await route.handler(context_, std::move(parts));
}

boost::asio::awaitable<http::Response> RouteTable::dispatch(std::string route) {
    RouteParts parts;
    const SignedRoute* found = signedRoutes().find(route, parts, /*loose=*/true);
    if (!found) {
        co_return notAvailableYet();
    }
    co_return co_await dispatch(*found, std::move(parts));
}

}  // namespace tessaran::agent
