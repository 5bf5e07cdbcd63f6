/*
 * Reads a desktop entry in one pass over its lines and keeps a few keys of the [Desktop Entry]
 * group. Lines, keys and values are views into the caller's text; the strings in the result are
 * copies made while their escapes are resolved, so the entry may outlive the text.
 */
#include "app/library/desktop_entry.hpp"

#include "app/core/text.hpp"

namespace tessaran::actions {
namespace {

std::string_view trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Blank text has to leave here, since substr throws when its start is past the end.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The escapes of string values: \s, \n, \t, \r and \\.
std::string unescaped(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept; the test also keeps
        // the read of the next character in range.
        if (value[i] != '\\' || i + 1 == value.size()) {
            result.push_back(value[i]);
            continue;
        }
        // Stepping over the escaped character stops it from starting another escape: two
        // backslashes followed by "s" give one backslash and an "s", not a space. Unknown escapes
        // keep their backslash.
        switch (value[++i]) {
            case 's':
                result.push_back(' ');
                break;
            case 'n':
                result.push_back('\n');
                break;
            case 't':
                result.push_back('\t');
                break;
            case 'r':
                result.push_back('\r');
                break;
            case '\\':
                result.push_back('\\');
                break;
            default:
                result.push_back('\\');
                result.push_back(value[i]);
        }
    }
    return result;
}

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text) {
    if (!text::isValidUtf8(text)) {
        return std::nullopt;
    }
    DesktopEntry entry;
    bool seenGroup = false;
    bool inGroup = false;
    bool haveType = false, haveName = false, haveIcon = false, haveNoDisplay = false,
         haveHidden = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // Without a final newline `end` is npos, and substr then takes the rest of the text as the
        // last line.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Other groups before the wanted one are skipped. Once inside it, the next header ends the
        // parse, even a second [Desktop Entry]. The header line is compared untrimmed.
        if (line.front() == '[') {
            if (inGroup) {
                break;  // the group has ended
            }
            inGroup = line == "[Desktop Entry]";
            seenGroup = seenGroup || inGroup;
            continue;
        }
        const auto equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos) {
            continue;
        }
        // The line is cut at its first equals sign, so "Name=a=b" has the value "a=b". A localised
        // key such as "Name[de]" matches none of the names below and is dropped.
        const auto key = trimSpaces(line.substr(0, equals));
        const auto value = trimSpaces(line.substr(equals + 1));
        // The first occurrence of a key counts.
        const auto take = [&](bool& have, auto&& store) {
            if (!have) {
                // Set even for an empty value: after "Name=" a later "Name=Editor" is ignored.
                have = true;
                store();
            }
        };
        if (key == "Type") {
            take(haveType, [&] { entry.type = unescaped(value); });
        } else if (key == "Name") {
            take(haveName, [&] { entry.name = unescaped(value); });
        } else if (key == "Icon") {
            take(haveIcon, [&] { entry.icon = unescaped(value); });
        } else if (key == "NoDisplay") {
            take(haveNoDisplay, [&] { entry.noDisplay = value == "true"; });
        } else if (key == "Hidden") {
            take(haveHidden, [&] { entry.hidden = value == "true"; });
        }
    }
    // A group without known keys still gives an entry with its defaults; a text without the group
    // gives nothing.
    if (!seenGroup) {
        return std::nullopt;
    }
    return entry;
}

bool isDesktopEntryPath(std::string_view path) {
    return path.ends_with(".desktop");
}

}  // namespace tessaran::actions
