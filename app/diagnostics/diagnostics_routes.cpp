/*
 * Registers three handlers that answer with JSON. The status and diagnostics answers share item
 * and mode counts cached in the RouteContext, which are rebuilt when the config store hands out
 * another config object. The status body is serialized together with those counts and sent as it
 * is, while diagnostics and logs build theirs on each request.
 */
#include "app/diagnostics/diagnostics_routes.hpp"

#include "app/core/local_time.hpp"
#include "app/core/version.hpp"
#include "app/library/collection_store.hpp"
#include "app/library/launch_library.hpp"
#include "app/routing/route_answers.hpp"
#include "app/routing/route_context.hpp"
#include "app/store/agent_log.hpp"

namespace tessaran::agent {
namespace {

// Counted again only when the configuration was read afresh.
const RouteContext::LibraryCounts& libraryCounts(RouteContext& context) {
    auto config = context.services.config.readConfigShared();
    // Asks whether it is the same config object as last time, without comparing contents, so an
    // unchanged configuration costs no counting.
    if (config != context.counts.config) {
        RouteContext::LibraryCounts counts;
        counts.items = actions::launchItemsOf(*config).size();
        counts.modes = actions::modesOf(*config).size();
        Json body = Json::object();
        body["ready"] = true;
        body["catalogCount"] = counts.items;
        body["modeCount"] = counts.modes;
        body["agentVersion"] = kAgentVersion;
        counts.statusBody = body.dump();
        // Moved last, because the counting above still reads through config.
        counts.config = std::move(config);
        context.counts = std::move(counts);
    }
    return context.counts;
}

boost::asio::awaitable<http::Response> status(RouteContext& context, RouteParts) {
    co_return http::Response::json(200, libraryCounts(context).statusBody);
}

boost::asio::awaitable<http::Response> diagnostics(RouteContext& context, RouteParts) {
    const auto& counts = libraryCounts(context);
    // Copied before the co_await: counts refers into the context, and another request may replace
    // the cache while this one is suspended.
    const auto catalogCount = counts.items;
    const auto modeCount = counts.modes;
    const bool autoStart = co_await context.services.autoStart.isEnabled();
    const auto addresses = context.services.localIpv4s();
    // Kept once set, so later answers repeat the same text.
    if (!context.startedAt) {
        context.startedAt = localIsoTimestamp(std::chrono::system_clock::now());
    }
    Json body = Json::object();
    body["version"] = kAgentVersion;
    body["autoStart"] = autoStart;
    body["addresses"] = addresses;
    body["catalogCount"] = catalogCount;
    body["modeCount"] = modeCount;
    body["startedAt"] = *context.startedAt;
    co_return jsonAnswer(body);
}

boost::asio::awaitable<http::Response> logs(RouteContext& context, RouteParts) {
    auto entries = readLogs(context.services.config);
    Json list = Json::array();
    // Walked backwards, so the entry read last comes first in the answer.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        list.push_back(it->toJson());
    }
    Json body = Json::object();
    body["entries"] = std::move(list);
    co_return jsonAnswer(body);
}

}  // namespace

void addDiagnosticsRoutes(RouteRegistry& routes) {
    routes.add(RoutePattern::exact("status"), &status);
    routes.add(RoutePattern::exact("diagnostics"), &diagnostics);
    routes.add(RoutePattern::exact("logs"), &logs);
}

}  // namespace tessaran::agent
