/*
 * Converts launch items to and from their stored JSON and derives the texts by which programs are
 * compared and identified. Name comparison and name filtering both start from the same
 * locale-independent lower-casing, so they agree on every machine. Reading is strict: a value of
 * the wrong type throws instead of being replaced by a default, while absent optional keys keep
 * the defaults of the struct. The functions hold no state between calls beyond the constant
 * fragment list.
 */
#include "app/library/launch_item.hpp"

#include "app/core/crypto.hpp"
#include "app/core/errors.hpp"
#include "app/core/json_read.hpp"
#include "app/core/text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tessaran::actions {
namespace {

// Full Unicode lower-casing, independent of the user's locale.
icu::UnicodeString lowerCase(std::string_view text) {
    // Bytes that are not valid UTF-8 become U+FFFD here instead of failing, and itemKey then drops
    // that character.
    auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale matters: Turkish rules turn "I" into a dotless letter outside a-z, so "FIFA"
    // would give the key "ffa" instead of "fifa".
    unicode.toLower(icu::Locale::getRoot());
    return unicode;
}

}  // namespace

// Passing an empty string still sets the field, which records that the icon was tried without
// result.
LaunchItem LaunchItem::withIcon(std::string icon) const {
    LaunchItem copy = *this;
    copy.iconPngBase64 = std::move(icon);
    return copy;
}

Json LaunchItem::toJson() const {
    Json object = Json::object();
    object["id"] = id;
    object["name"] = name;
    object["paths"] = paths;
    object["minimized"] = minimized;
    object["source"] = source;
    // An absent icon writes no key while an empty one writes "", so the difference between not
    // tried and tried in vain survives saving.
    if (iconPngBase64) {
        object["iconPngBase64"] = *iconPngBase64;
    }
    return object;
}

// Keys not read here are lost when the item is written back with toJson.
LaunchItem LaunchItem::fromJson(const Json& stored) {
    if (!stored.is_object()) {
        throw StoredTypeError("A stored app is not an object.");
    }
    LaunchItem item;
    // Returns a function that builds the error, so the message is composed only when that function
    // is called.
    const auto noText = [](const char* key) {
        return
            [key] { return StoredTypeError(std::string("A stored app has no text ") + key + "."); };
    };
    item.id = json::requiredText(stored, "id", noText("id"));
    item.name = json::requiredText(stored, "name", noText("name"));
    if (const Json* paths = json::optionalArray(stored, "paths", [] {
            return StoredTypeError("The stored paths of an app are not a list.");
        })) {
        // One path that is not text rejects the whole item, and nothing half-read reaches the
        // caller.
        for (const auto& path : *paths) {
            if (!path.is_string()) {
                throw StoredTypeError("A stored app path is not text.");
            }
            item.paths.push_back(path.get<std::string>());
        }
    }
    if (auto minimized = json::optionalBool(stored, "minimized", [] {
            return StoredTypeError("The stored minimized choice of an app is not a boolean.");
        })) {
        item.minimized = *minimized;
    }
    if (auto source = json::optionalText(stored, "source", [] {
            return StoredTypeError("The stored source of an app is not text.");
        })) {
        item.source = std::move(*source);
    }
    if (auto icon = json::optionalText(stored, "iconPngBase64", [] {
            return StoredTypeError("The stored icon of an app is not text.");
        })) {
        item.iconPngBase64 = std::move(*icon);
    }
    return item;
}

std::string itemKey(std::string_view name) {
    const auto lowered = lowerCase(name);
    std::string key;
    key.reserve(name.size());
    // Steps by code point, not by UTF-16 unit, so a surrogate pair is read as one character and
    // dropped whole.
    for (int32_t i = 0; i < lowered.length();) {
        const UChar32 c = lowered.char32At(i);
        i = lowered.moveIndex32(i, 1);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            key.push_back(static_cast<char>(c));
        } else if (c >= 0x0600 && c <= 0x06FF) {
            // Two UTF-8 bytes for every character of the Arabic block.
            key.push_back(static_cast<char>(0xC0 | (c >> 6)));
            // The low six bits: U+0633 gives 0xD8 in the line above and 0xB3 here.
            key.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return key;
}

// Entries must be lower-case, as they are searched for inside an already lower-cased name.
const std::vector<std::string_view>& excludedNameFragments() {
    static const std::vector<std::string_view> fragments = {
        "uninstall",      "readme",        "help",           "settings",
        "startup",        "website",       "windows tools",  "windows security",
        "windows system", "accessibility", "control panel",  "command prompt",
        "powershell",     "terminal",      "registry",       "administrative tools",
        "remote desktop", "wordpad",       "notepad",        "feedback hub",
        "tips",           "mixed reality", "onedrive setup",
    };
    return fragments;
}

std::string lowerCaseText(std::string_view text) {
    std::string lowered;
    lowerCase(text).toUTF8String(lowered);
    return lowered;
}

bool isUsefulAppName(std::string_view name) {
    if (text::trim(name).empty()) {
        return false;
    }
    const auto lowered = lowerCaseText(name);
    for (const auto fragment : excludedNameFragments()) {
        // A match anywhere is enough: "Uninstall Foo" becomes "uninstall foo" and is refused.
        if (lowered.find(fragment) != std::string::npos) {
            return false;
        }
    }
    return true;
}

// The same identity gives the same id on each run. The length must stay in step with
// selectedLaunchIds, which accepts exactly 12 such digits.
std::string discoveredItemId(std::string_view identity) {
    return crypto::toHex(crypto::sha256(identity)).substr(0, 12);
}

}  // namespace tessaran::actions
