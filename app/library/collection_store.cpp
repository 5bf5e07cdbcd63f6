/*
 * Reads the collections out of the `modes` list of the configuration, checks a collection before
 * it is saved, and writes the list back. Both changes follow one path: check what needs no
 * configuration, take the configuration lock, read the whole configuration, change the list in
 * memory and write the whole configuration again. Reading inside the lock matters, because a copy
 * read earlier could overwrite what another lock holder had just saved. Errors are thrown before
 * the write, so a refused collection leaves the stored configuration as it was.
 */
#include "app/library/collection_store.hpp"

#include "app/core/errors.hpp"
#include "app/core/text.hpp"
#include "app/library/launch_library.hpp"
#include "app/library/web_url.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <set>

namespace tessaran::actions {
namespace {

bool isHexId(std::string_view id) {
    static const RE2 pattern("[a-f0-9]{12}");
    return RE2::FullMatch(id, pattern);
}

// Both digits of the hour are required: "07:30" and "23:59" pass, "7:30" and "24:00" do not.
bool isScheduleTime(std::string_view time) {
    static const RE2 pattern(R"(([01]\d|2[0-3]):[0-5]\d)");
    return RE2::FullMatch(time, pattern);
}

// An optional sign and decimal digits, nothing around them.
bool isWaitDuration(std::string_view value) {
    // The sign is taken off here because std::from_chars does not accept a plus. "+600" and "-0"
    // pass, while "-5" and "601" fail the range test at the end.
    std::string_view digits = value;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    long long seconds = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    // On overflow from_chars leaves `seconds` at 0, so without this test a number too long for a
    // long long would pass as a wait of zero seconds.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return false;  // too large for any range
    }
    if (value.front() == '-') {
        seconds = -seconds;
    }
    return seconds >= 0 && seconds <= kMaxWaitSeconds;
}

Json modeList(const std::vector<LaunchProfile>& modes) {
    Json list = Json::array();
    for (const auto& mode : modes) {
        list.push_back(mode.toJson());
    }
    return list;
}

bool isDayOfWeek(int day) {
    return day >= 1 && day <= 7;
}

// Throws at the first rule that is broken, so the order of the checks decides which sentence the
// user sees. An empty item list or action list passes.
void checkForSaving(const LaunchProfile& profile) {
    const auto& icons = collectionIconKeys();
    if (!isHexId(profile.id) || text::trim(profile.name).empty() ||
        profile.itemIds.size() > kMaxCollectionItems ||
        profile.actions.size() > kMaxCollectionActions || profile.startupDelaySeconds < 0 ||
        profile.startupDelaySeconds > kMaxStartupDelaySaved || profile.colorIndex < 0 ||
        profile.colorIndex >= kColorCount ||
        std::find(icons.begin(), icons.end(), profile.iconKey) == icons.end()) {
        throw FormatError(kInvalidCollectionData);
    }
    // A switched-off schedule is kept as it is, whatever it holds.
    if (profile.scheduleEnabled &&
        (!isScheduleTime(profile.scheduleTime) || profile.scheduleDays.empty() ||
         !std::all_of(profile.scheduleDays.begin(), profile.scheduleDays.end(), isDayOfWeek))) {
        throw FormatError(kInvalidCollectionData);
    }
    // This looks at the form of the ids; whether the library holds them is checked in upsertMode,
    // where the configuration has been read.
    if (!std::all_of(profile.itemIds.begin(), profile.itemIds.end(),
                     [](const std::string& id) { return isHexId(id); })) {
        throw FormatError(kInvalidCollectionData);
    }
    for (const auto& action : profile.actions) {
        // The type is settled before the value is looked at. Values of "lock" and "sleep" actions
        // are stored unchecked.
        if (!isHexId(action.id) || (action.type != "wait" && action.type != "url" &&
                                    action.type != "lock" && action.type != "sleep")) {
            throw FormatError(kInvalidCollectionAction);
        }
        if (action.type == "wait" && !isWaitDuration(action.value)) {
            throw FormatError(kInvalidWaitDuration);
        }
        if (action.type == "url" && !isSafeWebUrl(action.value)) {
            throw FormatError(kInvalidLink);
        }
    }
}

}  // namespace

// One entry that fromJson refuses makes the whole call throw, so a damaged entry also stops
// upsertMode and deleteMode before they write.
std::vector<LaunchProfile> modesOf(const Json& config) {
    std::vector<LaunchProfile> modes;
    const auto it = config.find("modes");
    if (it == config.end() || it->is_null()) {
        return modes;
    }
    if (!it->is_array()) {
        throw StoredTypeError("The stored collections are not a list.");
    }
    modes.reserve(it->size());
    for (const auto& entry : *it) {
        modes.push_back(LaunchProfile::fromJson(entry));
    }
    return modes;
}

void putModes(Json& config, const std::vector<LaunchProfile>& modes) {
    config["modes"] = modeList(modes);
}

std::vector<LaunchProfile> readModes(const agent::ConfigStore& store) {
    return modesOf(store.readConfig());
}

// The profile is taken by value so that it lives in the coroutine frame while the lambda refers to
// it. The store is a reference and must stay alive until the coroutine has finished.
boost::asio::awaitable<void> upsertMode(const agent::ConfigStore& store, LaunchProfile profile) {
    checkForSaving(profile);
    co_await store.withConfigLock([&store, &profile]() -> boost::asio::awaitable<void> {
        Json config = store.readConfig();
        std::set<std::string> libraryIds;
        for (auto& item : launchItemsOf(config)) {
            libraryIds.insert(std::move(item.id));
        }
        // The library ids come from the same configuration that is written below, so an item
        // cannot vanish between this check and the write by another holder of the lock.
        for (const auto& id : profile.itemIds) {
            if (!libraryIds.contains(id)) {
                throw FormatError(kAppNotInLibrary);
            }
        }
        auto modes = modesOf(config);
        bool replaced = false;
        // The loop runs on after a match, and a replaced entry keeps its place. Saving a new A
        // over the stored list A, B, A gives the new A, B, the new A.
        for (auto& stored : modes) {
            if (stored.id == profile.id) {
                stored = profile;
                replaced = true;
            }
        }
        if (!replaced) {
            modes.push_back(profile);
        }
        putModes(config, modes);
        store.writeConfig(config);
        co_return;
    });
}

boost::asio::awaitable<void> deleteMode(const agent::ConfigStore& store, std::string id) {
    if (!isHexId(id)) {
        throw FormatError(kInvalidCollectionId);
    }
    co_await store.withConfigLock([&store, &id]() -> boost::asio::awaitable<void> {
        Json config = store.readConfig();
        auto modes = modesOf(config);
        // With no match the list stays the same, yet the configuration is still written.
        std::erase_if(modes, [&id](const LaunchProfile& mode) { return mode.id == id; });
        putModes(config, modes);
        store.writeConfig(config);
        co_return;
    });
}

LaunchProfile modeFromRouteText(std::string_view json) {
    // With exceptions off, malformed text gives a discarded value that is not an object, so it
    // ends in the same FormatError as a valid JSON array or number.
    const Json parsed = Json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        throw FormatError(kInvalidCollectionData);
    }
    return LaunchProfile::fromJson(parsed);
}

Json modesAnswer(const std::vector<LaunchProfile>& modes) {
    Json body = Json::object();
    body["modes"] = modeList(modes);
    return body;
}

}  // namespace tessaran::actions
