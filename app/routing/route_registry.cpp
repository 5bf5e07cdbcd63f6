/*
 * Scans the routes one by one in the order they were added, so an earlier pattern hides a later
 * one that would match the same route.
 */
#include "app/routing/route_registry.hpp"

namespace tessaran::agent {

void RouteRegistry::add(RoutePattern pattern, RouteHandler handler, std::size_t bodyLimit) {
    routes_.push_back(SignedRoute{std::move(pattern), handler, bodyLimit});
}

const SignedRoute* RouteRegistry::find(std::string_view route, RouteParts& parts,
                                       bool loose) const {
    for (const auto& entry : routes_) {
        if (entry.pattern.match(route, parts, loose)) {
            // The pointer reaches into routes_, so it holds only until the next add, which may
            // move the entries.
            return &entry;
        }
    }
    parts.clear();
    return nullptr;
}

}  // namespace tessaran::agent
