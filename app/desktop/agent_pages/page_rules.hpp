#pragma once

// The rules behind what the agent pages show and what their editors save: plain functions of the
// page's values, so the controller and the tests share them.
#include "app/library/collection_record.hpp"
#include "app/library/launch_item.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran::desktop {

using actions::LaunchItem;
using actions::LaunchProfile;

// Whether a MAC address makes the PC pairable: twelve hexadecimal digits once every ":" and "-"
// is removed; any other character (a space included) fails.
bool isPairableMac(std::string_view mac);

// The MAC address as the pairing settings store it: "-" replaced by ":", then exactly six pairs of
// hexadecimal digits joined by ":" (letter case kept). Nothing when it does not have that form.
std::optional<std::string> colonMac(std::string_view mac);

// How many of the collection's item ids name an item of the library; stale ids do not count.
int presentItemCount(const LaunchProfile& collection, const std::vector<LaunchItem>& library);

// The overview's summary: "3 apps", then "  ·  Favorite" for a favourite.
std::string overviewSummary(const LaunchProfile& collection,
                            const std::vector<LaunchItem>& library);

// The collections page's summary: the present count, "Favorite", the start-at-sign-in piece and
// "Scheduled HH:MM" joined with "  ·  ", after the description and a line break when there is one.
std::string collectionSummary(const LaunchProfile& collection,
                              const std::vector<LaunchItem>& library,
                              std::string_view startsWithSystem);

// The app library's search: the query trimmed and lower-cased, found in the name or the source.
bool matchesAppQuery(const LaunchItem& item, std::string_view query);

// The add dialog's paths: one a line ("\n" or "\r\n"), trimmed, empty lines dropped.
std::vector<std::string> launchPaths(std::string_view text);

// The editor's selection: duplicates dropped, the first place of each id kept.
std::vector<std::string> uniqueIds(const std::vector<std::string>& ids);
// "Select all": every library id appended unless already selected; stale ids stay.
std::vector<std::string> selectAll(const std::vector<std::string>& selection,
                                   const std::vector<LaunchItem>& library);

// What the collection editor hands back.
struct CollectionEdit {
    std::string name;
    std::string description;
    std::vector<std::string> itemIds;
    bool launchWithWindows = false;
};

// The editor's check: a name that is not blank and at least one selected id.
bool isCompleteEdit(const CollectionEdit& edit);

// The record the editor saves: a new collection with the given id and the defaults, or the
// existing one with only its name, description, apps and start at sign-in replaced.
LaunchProfile editedCollection(const std::optional<LaunchProfile>& existing,
                               const CollectionEdit& edit, std::string newId);

// The list after a save: every collection with the record's id replaced in place, the record
// appended when none had it.
std::vector<LaunchProfile> withCollection(std::vector<LaunchProfile> collections,
                                          const LaunchProfile& saved);

// A program added by hand; nothing when the trimmed name is empty or no path remains.
std::optional<LaunchItem> manualItem(std::string_view name, std::string_view pathsText,
                                     bool minimized, std::string id);

// The item after the edit dialog: a blank name keeps the old one; the cached icon is dropped.
LaunchItem editedItem(const LaunchItem& item, std::string_view name, bool minimized);

// The library with every item of that id replaced by (or, without a record, removed for) it.
std::vector<LaunchItem> withItemReplaced(const std::vector<LaunchItem>& library,
                                         const LaunchItem& edited);
std::vector<LaunchItem> withoutItem(const std::vector<LaunchItem>& library, std::string_view id);

}  // namespace tessaran::desktop
