// Windows discovery: Start-menu and desktop shortcuts, then Steam games, then store apps.
#include "app/core/json.hpp"
#include "app/core/json_read.hpp"
#include "app/core/text.hpp"
#include "app/library/discovered_items.hpp"
#include "app/library/launch_discovery.hpp"
#include "app/library/steam_manifest.hpp"
#include "app/platform/process_runner.hpp"

#include <re2/re2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

namespace tessaran::actions {
namespace {

using namespace std::chrono_literals;

// Get-StartApps has no reason to take long; a PowerShell that hangs must not hold the library
// refresh (and the launch waiting for it) forever.
constexpr auto kStoreAppListLimit = 60s;

std::string joined(std::string folder, std::initializer_list<std::string_view> components) {
    for (const auto component : components) {
        folder += '\\';
        folder += component;
    }
    return folder;
}

const RE2& shortcutSuffix() {
    static const RE2 pattern(R"((?i)\.(lnk|url)$)");
    return pattern;
}

// The process layer hands over PowerShell's output decoded from the console's code page; should
// bytes that are not UTF-8 arrive all the same, they become replacement characters rather than
// costing the whole list.
std::string asUtf8(const std::string& bytes) {
    if (text::isValidUtf8(bytes)) {
        return bytes;
    }
    std::string repaired;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
        .toUTF8String(repaired);
    return repaired;
}

// A text member; missing or null reads as empty, any other type is an error.
std::string textMember(const Json& object, const char* key) {
    const Json* value = json::present(object, key);
    return value == nullptr ? std::string() : value->get<std::string>();
}

class WindowsLaunchDiscovery final : public LaunchDiscovery {
public:
    WindowsLaunchDiscovery(platform::ProcessRunner& runner, Environment environment,
                           std::shared_ptr<const FileSystemView> files)
        : runner_(runner), environment_(std::move(environment)), files_(std::move(files)) {}

    boost::asio::awaitable<std::vector<LaunchItem>> discoverLaunchItems() override {
        DiscoveredItems found;
        addShortcuts(found);
        addSteamLibraries(found);
        addStoreApps(found, co_await storeAppList());
        co_return std::move(found).sorted();
    }

private:
    void addShortcuts(DiscoveredItems& found) const {
        const std::array<std::string, 4> folders = {
            startMenuUnder("APPDATA"),
            startMenuUnder("ProgramData"),
            desktopUnder("USERPROFILE"),
            desktopUnder("PUBLIC"),
        };
        for (const auto& folder : folders) {
            if (folder.empty()) {
                continue;
            }
            eachFileIn(*files_, folder, /*recursive=*/true,
                       [&found](const std::string& path) { addShortcut(found, path); });
        }
    }

    std::string startMenuUnder(std::string_view variable) const {
        auto root = environment_(variable);
        return root.empty()
                   ? root
                   : joined(std::move(root), {"Microsoft", "Windows", "Start Menu", "Programs"});
    }

    std::string desktopUnder(std::string_view variable) const {
        auto root = environment_(variable);
        return root.empty() ? root : joined(std::move(root), {"Desktop"});
    }

    static void addShortcut(DiscoveredItems& found, const std::string& path) {
        // The cap counts shortcuts only: nothing else has been found yet.
        if (found.size() >= kShortcutCap || !text::isValidUtf8(path)) {
            return;
        }
        auto lowered = lowerCaseText(path);
        if (!lowered.ends_with(".lnk") && !lowered.ends_with(".url")) {
            return;
        }
        if (!found.takeTarget(lowered)) {
            return;
        }
        const auto slash = path.rfind('\\');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        RE2::Replace(&name, shortcutSuffix(), "");
        if (!isUsefulAppName(name) || !found.takeKey(itemKey(name))) {
            return;
        }
        found.add(lowered, std::move(name), path, /*minimized=*/true);
    }

    void addSteamLibraries(DiscoveredItems& found) const {
        std::vector<std::string> folders;
        for (const auto variable : {"ProgramFiles(x86)", "ProgramFiles"}) {
            auto root = environment_(variable);
            if (root.empty()) {
                continue;
            }
            auto folder = joined(std::move(root), {"Steam", "steamapps"});
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                folders.push_back(std::move(folder));
            }
        }
        for (const auto& folder : folders) {
            addSteamGames(found, *files_, folder);
        }
    }

    // The JSON that Get-StartApps prints, or empty when PowerShell cannot give it.
    boost::asio::awaitable<std::string> storeAppList() {
        platform::ProcessSpec spec;
        spec.program = "powershell.exe";
        spec.args = {"-NoProfile", "-NonInteractive", "-Command",
                     "Get-StartApps | ConvertTo-Json -Compress"};
        spec.timeLimit = kStoreAppListLimit;
        try {
            const auto result = co_await runner_.run(std::move(spec));
            if (result.exitCode == 0) {
                co_return asUtf8(result.output);
            }
        } catch (const std::exception&) {
            // Store apps are a bonus: without PowerShell the other passes still count.
        }
        co_return std::string();
    }

    static void addStoreApps(DiscoveredItems& found, const std::string& output) {
        if (text::trim(output).empty()) {
            return;
        }
        try {
            Json apps = Json::parse(output);
            if (!apps.is_array()) {
                apps = Json::array({std::move(apps)});
            }
            for (const auto& app : apps) {
                if (app.is_object()) {
                    addStoreApp(found, textMember(app, "Name"), textMember(app, "AppID"));
                }
            }
        } catch (const std::exception&) {
            // Output of an unexpected shape ends the pass; what it added stays.
        }
    }

    static void addStoreApp(DiscoveredItems& found, std::string name, const std::string& appId) {
        if (appId.empty() || !isUsefulAppName(name) || !found.takeKey(itemKey(name))) {
            return;
        }
        auto target = "shell:AppsFolder\\" + appId;
        if (!found.takeTarget(lowerCaseText(target))) {
            return;
        }
        found.add(target, std::move(name), target, /*minimized=*/false);
    }

    platform::ProcessRunner& runner_;
    Environment environment_;
    std::shared_ptr<const FileSystemView> files_;
};

}  // namespace

std::unique_ptr<LaunchDiscovery> makeWindowsLaunchDiscovery(
    platform::ProcessRunner& runner, Environment environment,
    std::shared_ptr<const FileSystemView> files) {
    return std::make_unique<WindowsLaunchDiscovery>(runner, std::move(environment),
                                                    std::move(files));
}

}  // namespace tessaran::actions
