#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace tessaran::agent {

// The parts a route pattern picks out of a route: the text after a prefix, or the groups of a
// regular expression (an optional group that did not take part is empty).
using RouteParts = std::vector<std::string>;

// How one route is recognised: the whole route, a prefix followed by anything (or by text of a
// given shape), or a full match of a regular expression.
class RoutePattern {
public:
    static RoutePattern exact(std::string text);
    static RoutePattern prefix(std::string text);
    // The prefix, where the whole route must also fully match the shape to be known.
    static RoutePattern prefix(std::string text, const std::string& shape);
    // The same, with the text after the prefix split at its first separator: one part when the
    // separator is absent, two (the second possibly empty) when it is present.
    static RoutePattern prefix(std::string text, const std::string& shape, char separator);
    static RoutePattern regex(const std::string& expression);

    // True on a match, with the route's parts in parts. A loose match skips a prefix's shape, so
    // its handler can refuse malformed data itself.
    bool match(std::string_view route, RouteParts& parts, bool loose = false) const;

private:
    enum class Kind { Exact, Prefix, Regex };
    RoutePattern(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    void compile(const std::string& expression);
    bool fullMatch(std::string_view route, RouteParts* parts) const;

    Kind kind_;
    std::string text_;
    std::shared_ptr<const re2::RE2> regex_;
    char separator_ = '\0';
    // Every text the expression matches sorts within these, so others skip the expression.
    std::string lowest_;
    std::string highest_;
};

}  // namespace tessaran::agent
