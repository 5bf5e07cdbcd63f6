#pragma once

#include "app/core/json.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tessaran::account {

// A moment the service sends as milliseconds since the Unix epoch.
using ServiceTime = std::chrono::sys_time<std::chrono::milliseconds>;

// Readers of the members of a service answer. A member of the wrong JSON type throws
// StoredTypeError: the whole answer is refused, nothing is skipped.

// The text member; nothing when it is missing or null.
std::optional<std::string> optionalText(const Json& object, std::string_view key);
// The text member; a missing or null one is a type error too.
std::string requiredText(const Json& object, std::string_view key);
// True only for JSON true; any other value or none is false.
bool isTrue(const Json& object, std::string_view key);
// The moment of a number member (truncated to whole milliseconds); the epoch when it is missing
// or null. A number outside the range of dates the service can mean throws FormatError.
ServiceTime timeOrEpoch(const Json& object, std::string_view key);
// The array member; missing, null or another type is a type error.
const Json& requiredArray(const Json& object, std::string_view key);
// The object member; an empty object when it is missing or null.
Json objectOrEmpty(const Json& object, std::string_view key);

}  // namespace tessaran::account
