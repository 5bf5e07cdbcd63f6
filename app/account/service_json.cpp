/*
 * Reads typed members out of a service answer and turns each mismatch into an error that names the
 * member. Every public reader first passes the answer through answerObject, so a non-object is
 * refused even by the readers that tolerate a missing member. Type errors are built by wrongType,
 * and dates go through wholeMilliseconds for their range check.
 */
#include "app/account/service_json.hpp"

#include "app/core/errors.hpp"
#include "app/core/json_read.hpp"

#include <cmath>
#include <cstdint>

namespace tessaran::account {

namespace {

// The widest span a date of the service may have: 100,000,000 days either side of the epoch.
constexpr std::int64_t kMaxMilliseconds = 8'640'000'000'000'000;

// Throws when the answer is no object at all.
const Json& answerObject(const Json& object) {
    if (!object.is_object()) {
        throw StoredTypeError("The quillarno service answer is not an object.");
    }
    return object;
}

// Returns a factory, so the message is put together only on failure. It keeps a view of the key,
// so it must be used while the key's text is alive.
auto wrongType(std::string_view key, const char* expected) {
    return [key, expected] {
        return StoredTypeError("The quillarno service answer has a member \"" + std::string(key) +
                               "\" that is not " + expected + ".");
    };
}

const Json* memberOf(const Json& object, std::string_view key) {
    return json::present(answerObject(object), key);
}

std::int64_t wholeMilliseconds(const Json& value, std::string_view key) {
    const auto outOfRange = [&] {
        return FormatError("The quillarno service answer has a date \"" + std::string(key) +
                           "\" out of range.");
    };
    // Must come before the signed test, which is also true for unsigned values:
    // 18446744073709551615 read as signed would become -1 and pass the range check.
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
        // Truncates towards zero, so 1500.9 gives 1500 and -1500.9 gives -1500. The finite and
        // range checks must precede the cast, which is undefined for a value that does not fit.
        // The limit lies below 2^53, so it is exact as a double.
        const double number = std::trunc(value.get<double>());
        if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(kMaxMilliseconds)) {
            throw outOfRange();
        }
        return static_cast<std::int64_t>(number);
    }
    throw wrongType(key, "a number")();
}

}  // namespace

std::optional<std::string> optionalText(const Json& object, std::string_view key) {
    return json::optionalText(answerObject(object), key, wrongType(key, "a text"));
}

std::string requiredText(const Json& object, std::string_view key) {
    return json::requiredText(answerObject(object), key, wrongType(key, "a text"));
}

bool isTrue(const Json& object, std::string_view key) {
    return json::isTrue(answerObject(object), key);
}

// A missing date and a sent 0 give the same result, so callers cannot tell them apart.
ServiceTime timeOrEpoch(const Json& object, std::string_view key) {
    const Json* value = memberOf(object, key);
    if (value == nullptr) {
        return ServiceTime{};
    }
    return ServiceTime{std::chrono::milliseconds(wholeMilliseconds(*value, key))};
}

const Json& requiredArray(const Json& object, std::string_view key) {
    return json::requiredArray(answerObject(object), key, wrongType(key, "a list"));
}

// Returns a copy, because the empty default is a temporary that a reference could not outlive.
Json objectOrEmpty(const Json& object, std::string_view key) {
    const Json* value =
        json::optionalObject(answerObject(object), key, wrongType(key, "an object"));
    return value == nullptr ? Json::object() : *value;
}

}  // namespace tessaran::account
