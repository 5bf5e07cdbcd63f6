#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaran::actions {

// The keys of a freedesktop.org desktop entry (*.desktop) that discovery and the icon lookup use,
// from its [Desktop Entry] group, unlocalised.
struct DesktopEntry {
    std::string type;
    std::string name;
    std::string icon;
    bool noDisplay = false;
    bool hidden = false;

    // An application meant to be shown in menus.
    bool isVisibleApplication() const { return type == "Application" && !noDisplay && !hidden; }
};

// Nothing when the text is not UTF-8 or has no [Desktop Entry] group.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text);

// True when the path ends with ".desktop".
bool isDesktopEntryPath(std::string_view path);

}  // namespace tessaran::actions
