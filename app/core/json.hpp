#pragma once

#include <nlohmann/json.hpp>

namespace tessaran {

// Key order is part of every format this system writes, so JSON objects keep insertion order.
using Json = nlohmann::ordered_json;

}  // namespace tessaran
