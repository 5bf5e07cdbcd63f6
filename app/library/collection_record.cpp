/*
 * Converts collections and their actions between JSON and the structs that hold them. Reading goes
 * through small helpers that pair each lookup with the error to raise for a wrong type. An
 * optional key without a value leaves the struct's own initializer in place, so the defaults live
 * in the struct definitions alone. A collection reads its actions through the action's own
 * fromJson, whose exceptions pass straight through, so one bad action rejects the whole
 * collection.
 */
#include "app/library/collection_record.hpp"

#include "app/core/errors.hpp"
#include "app/core/json_read.hpp"

#include <algorithm>
#include <cmath>

namespace tessaran::actions {
namespace {

// Returns the error for the caller's lambda to hand on, and throws nothing itself. With "id" and
// "collection" the text is "A stored collection has no text id."
StoredTypeError noText(const char* key, const char* what) {
    return StoredTypeError(std::string("A stored ") + what + " has no text " + key + ".");
}

// The last argument brings its own verb, so singular and plural keys both read well: "itemIds",
// "collection" and "are not a list" give "The stored itemIds of a collection are not a list."
StoredTypeError wrongType(const char* key, const char* what, const char* type) {
    return StoredTypeError(std::string("The stored ") + key + " of a " + what + " " + type + ".");
}

std::string requiredText(const Json& object, const char* key, const char* what) {
    return json::requiredText(object, key, [&] { return noText(key, what); });
}

// Writes to the field only when a value came back; otherwise the default already in it stays.
void readText(const Json& object, const char* key, const char* what, std::string& field) {
    if (auto value =
            json::optionalText(object, key, [&] { return wrongType(key, what, "is not text"); })) {
        field = std::move(*value);
    }
}

void readBool(const Json& object, const char* key, const char* what, bool& field) {
    if (auto value = json::optionalBool(object, key,
                                        [&] { return wrongType(key, what, "is not a boolean"); })) {
        field = *value;
    }
}

// Clamped first, so a huge stored number never reaches the integer conversion.
void readClampedInt(const Json& object, const char* key, int highest, int& field) {
    if (auto value = json::optionalNumber(
            object, key, [&] { return wrongType(key, "collection", "is not a number"); })) {
        // With highest at 30, a stored 45.9 becomes 30, 2.9 becomes 2 and -3 becomes 0.
        field = static_cast<int>(std::trunc(std::clamp(*value, 0.0, static_cast<double>(highest))));
    }
}

const Json* list(const Json& object, const char* key) {
    return json::optionalArray(object, key,
                               [&] { return wrongType(key, "collection", "are not a list"); });
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& collectionIconKeys() {
    static const std::vector<std::string> keys = {"rocket", "gaming", "work", "study", "media"};
    return keys;
}

Json ModeAction::toJson() const {
    Json object = Json::object();
    object["id"] = id;
    object["type"] = type;
    object["value"] = value;
    object["enabled"] = enabled;
    return object;
}

ModeAction ModeAction::fromJson(const Json& stored) {
    // Checked before the first lookup, so that a list or bare text gets this message and not one
    // about a missing id.
    if (!stored.is_object()) {
        throw StoredTypeError("A stored collection action is not an object.");
    }
    ModeAction action;
    action.id = requiredText(stored, "id", "collection action");
    action.type = requiredText(stored, "type", "collection action");
    readText(stored, "value", "collection action", action.value);
    readBool(stored, "enabled", "collection action", action.enabled);
    return action;
}

Json LaunchProfile::toJson() const {
    Json object = Json::object();
    object["id"] = id;
    object["name"] = name;
    object["description"] = description;
    object["favorite"] = favorite;
    object["launchWithWindows"] = launchWithWindows;
    object["startupDelaySeconds"] = startupDelaySeconds;
    object["iconKey"] = iconKey;
    object["colorIndex"] = colorIndex;
    object["scheduleEnabled"] = scheduleEnabled;
    object["scheduleTime"] = scheduleTime;
    object["scheduleDays"] = scheduleDays;
    object["itemIds"] = itemIds;
    Json actionList = Json::array();
    for (const auto& action : actions) {
        actionList.push_back(action.toJson());
    }
    object["actions"] = std::move(actionList);
    return object;
}

LaunchProfile LaunchProfile::fromJson(const Json& stored) {
    if (!stored.is_object()) {
        throw StoredTypeError("A stored collection is not an object.");
    }
    LaunchProfile profile;
    profile.id = requiredText(stored, "id", "collection");
    profile.name = requiredText(stored, "name", "collection");
    readText(stored, "description", "collection", profile.description);
    // A null result skips the loop and leaves the list empty.
    if (const Json* ids = list(stored, "itemIds")) {
        for (const auto& id : *ids) {
            // Stricter than the days below: one id that is not text rejects the collection. Order
            // and duplicates are kept.
            if (!id.is_string()) {
                throw StoredTypeError("A stored app id of a collection is not text.");
            }
            profile.itemIds.push_back(id.get<std::string>());
        }
    }
    if (const Json* actions = list(stored, "actions")) {
        for (const auto& action : *actions) {
            profile.actions.push_back(ModeAction::fromJson(action));
        }
    }
    readBool(stored, "favorite", "collection", profile.favorite);
    readBool(stored, "launchWithWindows", "collection", profile.launchWithWindows);
    // This uses the reading limit, not kMaxStartupDelaySaved: a stored 120 comes back as 30.
    readClampedInt(stored, "startupDelaySeconds", kMaxStartupDelayRead,
                   profile.startupDelaySeconds);
    // Any text is accepted here, including one that collectionIconKeys does not list.
    readText(stored, "iconKey", "collection", profile.iconKey);
    // The highest index is one below the count: with five colours, a stored 9 becomes 4.
    readClampedInt(stored, "colorIndex", kColorCount - 1, profile.colorIndex);
    readBool(stored, "scheduleEnabled", "collection", profile.scheduleEnabled);
    readText(stored, "scheduleTime", "collection", profile.scheduleTime);
    if (const Json* days = list(stored, "scheduleDays")) {
        // Anything but a number is dropped, as are days outside the week.
        for (const auto& day : *days) {
            if (!day.is_number()) {
                continue;
            }
            // Truncated before the range check, so 7.9 counts as 7 and 0.5 is dropped as 0. The
            // check is made on the double, so a huge number never reaches the cast to int.
            const double whole = std::trunc(day.get<double>());
            if (whole >= 1 && whole <= 7) {
                profile.scheduleDays.push_back(static_cast<int>(whole));
            }
        }
    }
    return profile;
}

}  // namespace tessaran::actions
