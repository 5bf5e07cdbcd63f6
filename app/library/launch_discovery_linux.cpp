// Linux discovery: desktop entries of the application folders and the desktop, then Steam games,
// then the applications that Flatpak exports (the store apps of Linux).
#include "app/core/text.hpp"
#include "app/library/desktop_entry.hpp"
#include "app/library/discovered_items.hpp"
#include "app/library/launch_discovery.hpp"
#include "app/library/steam_manifest.hpp"

#include <algorithm>
#include <unordered_set>

namespace tessaran::actions {
namespace {

// Folders to visit, each once however it is reached (Steam's home is usually a link).
class FolderSet {
public:
    // Keeps only a reference, so the file view must outlive the set. The sets here are locals of
    // methods whose object shares ownership of the view.
    explicit FolderSet(const FileSystemView& files) : files_(files) {}

    // True only the first time a folder is seen, so callers use it as the test for visiting.
    // Canonical paths are compared, not spellings, and an empty folder is refused without being
    // recorded.
    bool add(const std::string& folder) {
        return !folder.empty() && canonical_.insert(files_.canonicalPath(folder)).second;
    }
    bool contains(const std::string& folder) const {
        return canonical_.contains(files_.canonicalPath(folder));
    }

private:
    const FileSystemView& files_;
    std::unordered_set<std::string> canonical_;
};

std::optional<DesktopEntry> visibleEntry(const FileSystemView& files, const std::string& path) {
    auto entry = parseDesktopEntry(files.readFile(path));
    if (!entry || !entry->isVisibleApplication()) {
        return std::nullopt;
    }
    return entry;
}

// The passes share one DiscoveredItems, whose takeTarget and takeKey results decide whether a
// later find is dropped. Pass order therefore decides which copy of a program is kept.
class LinuxLaunchDiscovery final : public LaunchDiscovery {
public:
    LinuxLaunchDiscovery(Environment environment, std::shared_ptr<const FileSystemView> files)
        : environment_(std::move(environment)), files_(std::move(files)) {}

    // The body never awaits anything, so the whole folder walk runs in one go on the calling
    // executor.
    boost::asio::awaitable<std::vector<LaunchItem>> discoverLaunchItems() override {
        DiscoveredItems found;
        const auto home = environment_("HOME");
        FolderSet flatpak(*files_);
        std::vector<std::string> flatpakFolders;
        // Without HOME the first folder stays empty and is skipped; joining it anyway would point
        // at /.local/share/flatpak.
        for (auto folder : {home.empty() ? std::string() : home + "/.local/share/flatpak",
                            std::string("/var/lib/flatpak")}) {
            // The set lets the desktop pass recognise these folders under another spelling, while
            // the vector keeps the visiting order, the user's folder before the system's.
            if (!folder.empty() && flatpak.add(folder + "/exports/share/applications")) {
                flatpakFolders.push_back(folder + "/exports/share/applications");
            }
        }

        // Must run first: the shortcut cap is compared with the size of the whole result, so Steam
        // games or Flatpak apps added earlier would use up its room.
        addDesktopEntries(found, home, flatpak);
        addSteamLibraries(found, home);
        for (const auto& folder : flatpakFolders) {
            eachFileIn(*files_, folder, /*recursive=*/false,
                       [&](const std::string& path) { addFlatpakApp(found, path); });
        }
        co_return std::move(found).sorted();
    }

private:
    void addDesktopEntries(DiscoveredItems& found, const std::string& home,
                           const FolderSet& flatpak) const {
        // The user's data folder goes in ahead of the system ones, because the first entry with a
        // given id wins.
        std::vector<std::string> applicationFolders;
        if (const auto dataHome = xdgDataHome(environment_); !dataHome.empty()) {
            applicationFolders.push_back(dataHome + "/applications");
        }
        for (const auto& dir : xdgDataDirs(environment_)) {
            applicationFolders.push_back(dir + "/applications");
        }

        // An entry earlier in the search order hides later ones with the same desktop file id,
        // even when it is itself hidden (that is how a user removes a system entry).
        std::unordered_set<std::string> seenIds;
        FolderSet visited(*files_);
        for (const auto& folder : applicationFolders) {
            // Flatpak's exports count as its own pass, where they are not minimised.
            if (flatpak.contains(folder) || !visited.add(folder)) {
                continue;
            }
            eachFileIn(*files_, folder, /*recursive=*/true, [&](const std::string& path) {
                // The id is the path below the folder with slashes as dashes:
                // /usr/share/applications/kde/viewer.desktop gives "kde-viewer.desktop".
                auto id = path.starts_with(folder + "/") ? path.substr(folder.size() + 1) : path;
                std::replace(id.begin(), id.end(), '/', '-');
                addDesktopEntry(found, path, &id, seenIds);
            });
        }
        if (!home.empty()) {
            // Desktop files pass no id, so they neither hide an application entry nor are hidden
            // by one; target and name checks still apply.
            eachFileIn(
                *files_, home + "/Desktop", /*recursive=*/true,
                [&](const std::string& path) { addDesktopEntry(found, path, nullptr, seenIds); });
        }
    }

    void addDesktopEntry(DiscoveredItems& found, const std::string& path, const std::string* id,
                         std::unordered_set<std::string>& seenIds) const {
        // takeTarget stands last because it records the path, which a file refused by the earlier
        // tests must not do. Once the cap is reached, no further file is read.
        if (found.size() >= kShortcutCap || !isDesktopEntryPath(path) || !text::isValidUtf8(path) ||
            !found.takeTarget(path)) {
            return;
        }
        // The id is claimed before the file is read, so an entry that turns out hidden or
        // unreadable still blocks later ones.
        if (id && !seenIds.insert(*id).second) {
            return;
        }
        auto entry = visibleEntry(*files_, path);
        // The key is claimed only for a usable entry, so a hidden one leaves its name free for
        // another file.
        if (!entry || !isUsefulAppName(entry->name) || !found.takeKey(itemKey(entry->name))) {
            return;
        }
        found.add(path, std::move(entry->name), path, /*minimized=*/true);
    }

    void addSteamLibraries(DiscoveredItems& found, const std::string& home) const {
        if (home.empty()) {
            return;
        }
        FolderSet visited(*files_);
        for (const auto* steamRoot : {"/.steam/steam", "/.local/share/Steam",
                                      "/.var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
            const auto folder = home + steamRoot + "/steamapps";
            if (visited.add(folder)) {
                addSteamGames(found, *files_, folder);
            }
        }
    }

    // Applies no cap, unlike addDesktopEntry, and a name already claimed by an earlier pass is
    // turned away before its target is recorded.
    void addFlatpakApp(DiscoveredItems& found, const std::string& path) const {
        if (!isDesktopEntryPath(path) || !text::isValidUtf8(path)) {
            return;
        }
        auto entry = visibleEntry(*files_, path);
        if (!entry || !isUsefulAppName(entry->name) || !found.takeKey(itemKey(entry->name)) ||
            !found.takeTarget(path)) {
            return;
        }
        found.add(path, std::move(entry->name), path, /*minimized=*/false);
    }

    Environment environment_;
    std::shared_ptr<const FileSystemView> files_;
};

}  // namespace

std::unique_ptr<LaunchDiscovery> makeLinuxLaunchDiscovery(
    Environment environment, std::shared_ptr<const FileSystemView> files) {
    return std::make_unique<LinuxLaunchDiscovery>(std::move(environment), std::move(files));
}

}  // namespace tessaran::actions
