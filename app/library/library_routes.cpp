/*
 * Answers the library requests by calling the catalog, discovery, collection store and launcher
 * and turning their results into HTTP responses. addLibraryRoutes ties route patterns to coroutine
 * handlers; those on a prefix take their argument from parts.at(0). Catalog, discovery and
 * launcher may be absent from the context's services, so they are checked before use, while the
 * configuration is used directly. Bad input ends in an empty 400, and handlers that save or delete
 * write their log line after the change has been made.
 */
#include "app/library/library_routes.hpp"

#include "app/core/errors.hpp"
#include "app/library/collection_store.hpp"
#include "app/library/launch_discovery.hpp"
#include "app/library/launch_library.hpp"
#include "app/library/launcher.hpp"
#include "app/library/phone_catalog.hpp"
#include "app/routing/route_answers.hpp"
#include "app/routing/route_context.hpp"
#include "app/store/agent_log.hpp"

namespace tessaran::agent {
namespace {

constexpr const char* kAppGone =
    "This app is no longer installed or its shortcut changed. The library was refreshed "
    "automatically.";
constexpr const char* kSelectionGone =
    "None of the selected apps are installed. The library was refreshed automatically.";

boost::asio::awaitable<http::Response> catalog(RouteContext& context, RouteParts) {
    if (!context.services.catalog) {
        co_return notAvailableYet();
    }
    Json body = Json::object();
    // Reading the catalog can also start a background icon batch, so icons missing from this
    // answer may appear in a later one.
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
    // Declared outside the try block because the id and name are needed again for the answer and
    // the log line after the save.
    std::optional<actions::LaunchProfile> profile;
    try {
        profile = actions::modeFromRouteText(*text);
    } catch (const std::exception&) {
        co_return http::Response::empty(400);
    }
    // Only FormatError becomes a 400 here. Any other exception leaves the handler, so a failure
    // unrelated to the data is not reported as bad input.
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
        // The id is handed on as received, without the decodeRouteText step that mode-upsert/ and
        // open-url/ apply to their argument.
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
    // A link the launcher refuses gets the same empty 400 as text that does not decode. Other
    // exceptions pass through to the caller.
    try {
        co_await context.services.launcher->openUrl(std::move(*url));
    } catch (const FormatError&) {
        co_return http::Response::empty(400);
    }
    co_return http::Response::empty(200);
}

// Shared end of both launch routes. The caller supplies the 404 sentence for the case where
// nothing was started; a count of 2 answers {"launched":2}. An exception from a target that cannot
// be started is not caught here.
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

boost::asio::awaitable<http::Response> launchOne(RouteContext& context, RouteParts parts) {
    std::vector<std::string> one{std::move(parts.at(0))};
    co_return co_await launch(context, std::move(one), kAppGone);
}

boost::asio::awaitable<http::Response> launchSelected(RouteContext& context, RouteParts parts) {
    // A list without a single valid id becomes an empty vector, so the launcher starts nothing and
    // the answer is the 404 with kSelectionGone.
    co_return co_await launch(context, actions::selectedLaunchIds(parts.at(0)), kSelectionGone);
}

}  // namespace

// Prefixes end in a slash, which keeps similar routes apart: "launch-selected/x" does not begin
// with "launch/", so it cannot reach launchOne.
void addLibraryRoutes(RouteRegistry& routes) {
    using P = RoutePattern;
    routes.add(P::exact("catalog"), &catalog);
    routes.add(P::exact("discover"), &discover);
    routes.add(P::exact("modes"), &modes);
    routes.add(P::prefix("mode-upsert/"), &upsertMode);
    routes.add(P::prefix("mode-delete/"), &deleteMode);
    routes.add(P::prefix("open-url/"), &openUrl);
    routes.add(P::prefix("launch/"), &launchOne);
    routes.add(P::prefix("launch-selected/"), &launchSelected);
}

}  // namespace tessaran::agent
