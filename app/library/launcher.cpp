/*
 * Starts the targets of library items chosen by id, and opens web links. A launch reads the
 * library, repeats discovery when a chosen item may have moved, selects again by the same ids and
 * then starts each available target. This relies on the merge keeping the stored id of a program
 * that is found again by name. The kind of a target decides whether its presence on disk is
 * checked. Outcomes are written to the agent log along the way.
 */
#include "app/library/launcher.hpp"

#include "app/core/errors.hpp"
#include "app/core/text.hpp"
#include "app/library/launch_library.hpp"
#include "app/library/web_url.hpp"
#include "app/store/agent_log.hpp"

#include <re2/re2.h>

#include <filesystem>
#include <set>

namespace tessaran::actions {
namespace {

// Must stay lower-case, as it is compared with a lower-cased target.
constexpr std::string_view kStoreAppPrefix = "shell:appsfolder\\";

re2::StringPiece piece(std::string_view text) {
    return re2::StringPiece(text.data(), text.size());
}

// The text is read as UTF-8 whatever the system's code page. An error during the check counts as
// not existing instead of throwing.
bool fileExists(const std::string& target) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::u8path(target), ignored);
}

// The result follows library order, not the order of the request, and ids without an item are
// silently left out.
std::vector<LaunchItem> selectById(std::vector<LaunchItem> library,
                                   const std::set<std::string>& ids) {
    std::erase_if(library, [&ids](const LaunchItem& item) { return !ids.contains(item.id); });
    return library;
}

// Links and store apps have no file to look for, so they never count as missing.
bool isMissingFile(const std::string& target) {
    return launchTargetKind(target) == LaunchTargetKind::File && !fileExists(target);
}

// Discovered items and store apps may have moved with an update; an item whose every target is
// gone may be found again under its name.
bool mayHaveMoved(const LaunchItem& item) {
    if (item.source == "discovered") {
        return true;
    }
    for (const auto& target : item.paths) {
        if (launchTargetKind(target) == LaunchTargetKind::StoreApp) {
            return true;
        }
    }
    // The empty test is needed because all_of is true for an empty list, which would send a manual
    // item without targets into discovery.
    return !item.paths.empty() && std::ranges::all_of(item.paths, isMissingFile);
}

}  // namespace

LaunchTargetKind launchTargetKind(std::string_view target) {
    static const RE2 urlScheme("(?i)^[a-z][a-z0-9+.-]*://");
    if (RE2::PartialMatch(piece(target), urlScheme)) {
        return LaunchTargetKind::Url;
    }
    if (text::toLowerAscii(target).starts_with(kStoreAppPrefix)) {
        return LaunchTargetKind::StoreApp;
    }
    return LaunchTargetKind::File;
}

// Parts that are not exactly an id are skipped, including ones with spaces around them.
// "0123456789ab,x,0123456789ab" gives the same id twice.
std::vector<std::string> selectedLaunchIds(std::string_view list) {
    static const RE2 itemId("[a-f0-9]{12}");
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (true) {
        const auto end = list.find(',', start);
        const auto part = list.substr(start, end == std::string_view::npos ? end : end - start);
        if (RE2::FullMatch(piece(part), itemId)) {
            ids.emplace_back(part);
        }
        if (end == std::string_view::npos) {
            return ids;
        }
        // After a trailing comma this equals the length of the list, which substr accepts; the
        // empty last part then fails the match.
        start = end + 1;
    }
}

Launcher::Launcher(const agent::ConfigStore& store, LaunchDiscovery& discovery,
                   platform::LaunchTargetStarter& starter)
    : store_(store), discovery_(discovery), starter_(starter) {}

// The set folds repeated ids, so an item is started once per call. The result counts started
// targets, not items.
boost::asio::awaitable<int> Launcher::launchItemIds(std::vector<std::string> ids) {
    const std::set<std::string> wanted(ids.begin(), ids.end());
    auto selected = selectById(readLaunchItems(store_), wanted);
    // One such item is enough to refresh the whole library. With nothing selected no refresh
    // happens, so unknown ids go straight to the warning.
    if (std::ranges::any_of(selected, mayHaveMoved)) {
        co_await agent::appendLogQuietly(store_, "INFO",
                                         "Checking the current app location before launch.");
        co_await discoverAndSaveLaunchItems(store_, discovery_);
        selected = selectById(readLaunchItems(store_), wanted);
    }
    if (selected.empty()) {
        co_await agent::appendLogQuietly(
            store_, "WARNING", "Launch skipped: the requested app is no longer installed.");
        co_return 0;
    }
    int started = 0;
    for (const auto& item : selected) {
        for (const auto& target : item.paths) {
            // Only this target is skipped: an item with two paths, one of them gone, still starts
            // the other and adds 1.
            if (isMissingFile(target)) {
                co_await agent::appendLogQuietly(store_, "WARNING",
                                                 "App path is unavailable: " + item.name);
                continue;
            }
            starter_.startTarget(target, item.minimized);
            ++started;
        }
        co_await agent::appendLogQuietly(store_, "INFO", "Launch requested: " + item.name);
    }
    co_return started;
}

// As a coroutine it reports a refused address where it is awaited, not where it is called, and
// before the starter is reached.
boost::asio::awaitable<void> Launcher::openUrl(std::string url) {
    if (!isSafeWebUrl(url)) {
        throw FormatError("invalid URL");
    }
    starter_.openLink(url);
    co_await agent::appendLogQuietly(store_, "INFO", "Opened link from launch collection");
}

}  // namespace tessaran::actions
