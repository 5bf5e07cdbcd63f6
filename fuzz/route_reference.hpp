#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran::fuzz {

// The signed routes read by hand, without regular expressions: the parts the route table should
// split off a route, or nothing for a route it should not know. A loose reading skips the shape
// checks of end-task/ and end-app/, as the route table's loose lookup does.
std::optional<std::vector<std::string>> referenceRouteParts(std::string_view route, bool loose);

}  // namespace tessaran::fuzz
