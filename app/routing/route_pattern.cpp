/*
 * Matches a route against an exact text, a prefix with an optional shape, or a whole regular
 * expression, and hands back the variable pieces as parts. The factories compile expressions up
 * front, so a bad one throws on construction rather than during matching.
 */
#include "app/routing/route_pattern.hpp"

#include <re2/re2.h>

#include <array>
#include <stdexcept>

namespace tessaran::agent {
namespace {

// Slot 0 holds the whole match, which leaves room for three capturing groups; compile refuses a
// fourth.
constexpr int kMostGroups = 4;

}  // namespace

RoutePattern RoutePattern::exact(std::string text) {
    return RoutePattern(Kind::Exact, std::move(text));
}

RoutePattern RoutePattern::prefix(std::string text) {
    return RoutePattern(Kind::Prefix, std::move(text));
}

RoutePattern RoutePattern::prefix(std::string text, const std::string& shape) {
    RoutePattern pattern(Kind::Prefix, std::move(text));
    pattern.compile(shape);
    return pattern;
}

RoutePattern RoutePattern::prefix(std::string text, const std::string& shape, char separator) {
    RoutePattern pattern = prefix(std::move(text), shape);
    pattern.separator_ = separator;
    return pattern;
}

RoutePattern RoutePattern::regex(const std::string& expression) {
    RoutePattern pattern(Kind::Regex, expression);
    pattern.compile(expression);
    return pattern;
}

void RoutePattern::compile(const std::string& expression) {
    auto compiled = std::make_shared<const re2::RE2>(expression);
    if (!compiled->ok() || compiled->NumberOfCapturingGroups() >= kMostGroups) {
        throw std::invalid_argument("Bad route pattern: " + expression);
    }
    // Without a usable range both bounds are emptied, and an empty upper bound turns the quick
    // check in fullMatch off.
    if (!compiled->PossibleMatchRange(&lowest_, &highest_, 64)) {
        lowest_.clear();
        highest_.clear();
    }
    regex_ = std::move(compiled);
}

bool RoutePattern::match(std::string_view route, RouteParts& parts, bool loose) const {
    parts.clear();
    switch (kind_) {
        case Kind::Exact:
            return route == text_;
        case Kind::Prefix:
            // The shape is tested on the whole route, prefix included, so it must describe the
            // prefix too. A loose match skips the shape but still needs the prefix.
            if (!route.starts_with(text_) || (regex_ && !loose && !fullMatch(route, nullptr))) {
                return false;
            }
            route.remove_prefix(text_.size());
            // Splits at the first separator only: with '/', "a/b/c" gives "a" and "b/c". Without
            // one the rest is a single part.
            if (const auto at = separator_ ? route.find(separator_) : std::string_view::npos;
                at != std::string_view::npos) {
                parts.emplace_back(route.substr(0, at));
                parts.emplace_back(route.substr(at + 1));
            } else {
                parts.emplace_back(route);
            }
            return true;
        case Kind::Regex:
            return fullMatch(route, &parts);
    }
    return false;
}

bool RoutePattern::fullMatch(std::string_view route, RouteParts* parts) const {
    // A cheap string comparison rejects routes outside the possible range before the regex runs.
    if (!highest_.empty() && (route < lowest_ || route > highest_)) {
        return false;
    }
    const int groups = parts ? regex_->NumberOfCapturingGroups() : 0;
    std::array<re2::StringPiece, kMostGroups> found;
    if (!regex_->Match(re2::StringPiece(route.data(), route.size()), 0, route.size(),
                       re2::RE2::ANCHOR_BOTH, found.data(), groups + 1)) {
        return false;
    }
    for (int i = 1; i <= groups; ++i) {
        const auto& group = found[static_cast<std::size_t>(i)];
        // A group that took no part in the match has null data and becomes an empty string, so
        // later parts keep their positions.
        parts->emplace_back(group.data() ? std::string(group.data(), group.size()) : std::string());
    }
    return true;
}

}  // namespace tessaran::agent
