#pragma once

#include "app/core/json.hpp"

#include <optional>
#include <string>
#include <string_view>

// Reading members of JSON objects. A member is "present" unless it is absent or JSON null. The
// readers that take `fail` throw what it returns when a present member has the wrong type (or a
// required one is not present).
namespace tessaran::json {

// The member, or null when it is absent or JSON null.
inline const Json* present(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The member's text when it is text; the fallback for anything else.
inline std::string textOr(const Json& object, std::string_view key, std::string fallback = {}) {
    const Json* value = present(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::move(fallback);
}

// True only for a member that is the boolean true.
inline bool isTrue(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// An absent member reads as empty text; a member of another type, null included, as nothing.
inline std::optional<std::string> textUnlessMistyped(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::string();
    }
    if (!it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

template <class Fail>
std::optional<std::string> optionalText(const Json& object, std::string_view key, Fail&& fail) {
    const Json* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw fail();
    }
    return value->get<std::string>();
}

template <class Fail>
std::string requiredText(const Json& object, std::string_view key, Fail&& fail) {
    const Json* value = present(object, key);
    if (value == nullptr || !value->is_string()) {
        throw fail();
    }
    return value->get<std::string>();
}

template <class Fail>
std::optional<bool> optionalBool(const Json& object, std::string_view key, Fail&& fail) {
    const Json* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        throw fail();
    }
    return value->get<bool>();
}

template <class Fail>
std::optional<double> optionalNumber(const Json& object, std::string_view key, Fail&& fail) {
    const Json* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        throw fail();
    }
    return value->get<double>();
}

// The list, or null when it is not present.
template <class Fail>
const Json* optionalArray(const Json& object, std::string_view key, Fail&& fail) {
    const Json* value = present(object, key);
    if (value != nullptr && !value->is_array()) {
        throw fail();
    }
    return value;
}

template <class Fail>
const Json& requiredArray(const Json& object, std::string_view key, Fail&& fail) {
    const Json* value = present(object, key);
    if (value == nullptr || !value->is_array()) {
        throw fail();
    }
    return *value;
}

// The object, or null when it is not present.
template <class Fail>
const Json* optionalObject(const Json& object, std::string_view key, Fail&& fail) {
    const Json* value = present(object, key);
    if (value != nullptr && !value->is_object()) {
        throw fail();
    }
    return value;
}

}  // namespace tessaran::json
