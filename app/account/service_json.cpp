#include "app/account/service_json.hpp"

#include "app/core/errors.hpp"

#include <cmath>
#include <cstdint>

namespace tessaran::account {

namespace {

// The widest span a date of the service may have: 100,000,000 days either side of the epoch.
constexpr std::int64_t kMaxMilliseconds = 8'640'000'000'000'000;

[[noreturn]] void wrongType(std::string_view key, const char* expected) {
    throw StoredTypeError("The quillarno service answer has a member \"" + std::string(key) +
                          "\" that is not " + expected + ".");
}

// The member, or null when it is missing (or the value is no object at all).
const Json* memberOf(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        throw StoredTypeError("The quillarno service answer is not an object.");
    }
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::int64_t wholeMilliseconds(const Json& value, std::string_view key) {
    const auto outOfRange = [&] {
        return FormatError("The quillarno service answer has a date \"" + std::string(key) +
                           "\" out of range.");
    };
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(kMaxMilliseconds)) {
            throw outOfRange();
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < -kMaxMilliseconds || number > kMaxMilliseconds) {
            throw outOfRange();
        }
        return number;
    }
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(kMaxMilliseconds)) {
            throw outOfRange();
        }
        return static_cast<std::int64_t>(number);
    }
    wrongType(key, "a number");
}

}  // namespace

std::optional<std::string> optionalText(const Json& object, std::string_view key) {
    const Json* value = memberOf(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        wrongType(key, "a text");
    }
    return value->get<std::string>();
}

std::string requiredText(const Json& object, std::string_view key) {
    auto value = optionalText(object, key);
    if (!value) {
        wrongType(key, "a text");
    }
    return std::move(*value);
}

bool isTrue(const Json& object, std::string_view key) {
    const Json* value = memberOf(object, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

ServiceTime timeOrEpoch(const Json& object, std::string_view key) {
    const Json* value = memberOf(object, key);
    if (value == nullptr) {
        return ServiceTime{};
    }
    return ServiceTime{std::chrono::milliseconds(wholeMilliseconds(*value, key))};
}

const Json& requiredArray(const Json& object, std::string_view key) {
    const Json* value = memberOf(object, key);
    if (value == nullptr || !value->is_array()) {
        wrongType(key, "a list");
    }
    return *value;
}

Json objectOrEmpty(const Json& object, std::string_view key) {
    const Json* value = memberOf(object, key);
    if (value == nullptr) {
        return Json::object();
    }
    if (!value->is_object()) {
        wrongType(key, "an object");
    }
    return *value;
}

}  // namespace tessaran::account
