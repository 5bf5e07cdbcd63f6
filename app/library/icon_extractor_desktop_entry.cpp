/*
 * Finds a PNG icon for each launch item by way of its targets. A Steam game target leads straight
 * to a theme icon name, and the path of a desktop entry leads to the icon named in that file,
 * which is either a path or a theme name. Both ways end in pngFile, which checks size and
 * signature before any bytes are handed back. A target that leads nowhere gives empty bytes
 * instead of an error, and the next target is tried.
 */
#include "app/core/base64.hpp"
#include "app/library/desktop_entry.hpp"
#include "app/library/icon_extractor.hpp"

#include <re2/re2.h>

#include <array>

namespace tessaran::actions {
namespace {

// A desktop entry is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxDesktopEntryBytes = 256 * 1024;

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Largest first: phones scale down well and up badly.
constexpr std::array<std::string_view, 4> kThemeSizes = {"256x256", "128x128", "64x64", "48x48"};

const RE2& steamGameTarget() {
    static const RE2 pattern(R"(steam://rungameid/(\d+))");
    return pattern;
}

class DesktopEntryIconExtractor final : public IconExtractor {
public:
    DesktopEntryIconExtractor(Environment environment, std::shared_ptr<const FileSystemView> files)
        : environment_(std::move(environment)), files_(std::move(files)) {}

    // Nothing is awaited in here, so the file reads hold up the thread that runs the coroutine.
    // Each item id gets an entry, with empty text if no target gave an icon.
    boost::asio::awaitable<std::map<std::string, std::string>> extractIcons(
        std::vector<LaunchItem> items) override {
        std::map<std::string, std::string> icons;
        for (const auto& item : items) {
            std::string icon;
            for (const auto& target : item.paths) {
                const auto png = iconOf(target);
                if (!png.empty()) {
                    icon = base64::encode(png);
                    break;
                }
            }
            icons[item.id] = std::move(icon);
        }
        co_return icons;
    }

private:
    // The PNG bytes for a target, or empty.
    std::string iconOf(const std::string& target) const {
        std::string appId;
        if (RE2::FullMatch(target, steamGameTarget(), &appId)) {
            // Steam puts an icon of every installed game into the user's hicolor theme.
            return themeIcon("steam_icon_" + appId);
        }
        if (!target.starts_with('/') || !isDesktopEntryPath(target)) {
            return {};
        }
        // The size is asked first so that a huge file is not loaded just to be refused.
        const auto size = files_->regularFileSize(target);
        if (!size || *size > kMaxDesktopEntryBytes) {
            return {};
        }
        std::optional<DesktopEntry> entry;
        try {
            entry = parseDesktopEntry(files_->readFile(target));
        } catch (const std::filesystem::filesystem_error&) {
            return {};
        }
        if (!entry || entry->icon.empty()) {
            return {};
        }
        // An absolute path to another format, such as SVG, ends the search for this target without
        // trying the theme folders.
        if (entry->icon.starts_with('/')) {
            return entry->icon.ends_with(".png") ? pngFile(entry->icon) : std::string();
        }
        return themeIcon(entry->icon);
    }

    std::string themeIcon(std::string name) const {
        // An icon name is a name, never a path into some other folder.
        if (name.find('/') != std::string::npos || name == "." || name == "..") {
            return {};
        }
        // The ending is added again below; without this step "editor.png" would be looked up as
        // "editor.png.png".
        if (name.ends_with(".png")) {
            name.resize(name.size() - 4);
        }
        const auto dataDirs = iconDataDirs();
        // Size goes before folder: a 256x256 icon in the last data folder wins over a 128x128 icon
        // in the first.
        for (const auto size : kThemeSizes) {
            for (const auto& dir : dataDirs) {
                auto png =
                    pngFile(dir + "/icons/hicolor/" + std::string(size) + "/apps/" + name + ".png");
                if (!png.empty()) {
                    return png;
                }
            }
        }
        return pngFile("/usr/share/pixmaps/" + name + ".png");
    }

    std::vector<std::string> iconDataDirs() const {
        std::vector<std::string> dirs;
        // An empty data home is left out, since it would turn the lookup into "/icons/hicolor/..."
        // at the file system root. Being first, the user's own folder wins over the system folders
        // at equal size.
        if (auto dataHome = xdgDataHome(environment_); !dataHome.empty()) {
            dirs.push_back(std::move(dataHome));
        }
        for (auto& dir : xdgDataDirs(environment_)) {
            dirs.push_back(std::move(dir));
        }
        return dirs;
    }

    // The file when it is a PNG image of a sensible size, else empty.
    std::string pngFile(const std::string& path) const {
        const auto size = files_->regularFileSize(path);
        if (!size || *size > kMaxIconFileBytes || *size < kPngSignature.size()) {
            return {};
        }
        try {
            auto content = files_->readFile(path);
            // The size is tested again on the bytes read, because the file may have grown since
            // the first test.
            return content.starts_with(kPngSignature) && content.size() <= kMaxIconFileBytes
                       ? content
                       : std::string();
        } catch (const std::filesystem::filesystem_error&) {
            return {};
        }
    }

    Environment environment_;
    std::shared_ptr<const FileSystemView> files_;
};

}  // namespace

std::unique_ptr<IconExtractor> makeDesktopEntryIconExtractor(
    Environment environment, std::shared_ptr<const FileSystemView> files) {
    return std::make_unique<DesktopEntryIconExtractor>(std::move(environment), std::move(files));
}

}  // namespace tessaran::actions
