/*
 * Connects the route registry to the optional phone pairing service: one exact route lists the
 * waiting pairings, and one pattern route carries approvals and denials. Both handlers answer 403
 * with the no-match text when the context holds no pairing service. Both also pass in the current
 * Unix time, so the service reads no clock itself.
 */
#include "app/pairing/pairing_routes.hpp"

#include "app/core/local_time.hpp"
#include "app/pairing/pairing_decision.hpp"
#include "app/pairing/phone_pairing.hpp"
#include "app/routing/route_context.hpp"

namespace tessaran::agent {
namespace {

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

}  // namespace

void addPairingRoutes(RouteRegistry& routes) {
    routes.add(RoutePattern::exact("pairing-pending"), &pairingPending);
    routes.add(pairingDecisionPattern(), &pairingDecision);
}

}  // namespace tessaran::agent
