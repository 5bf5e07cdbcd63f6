#pragma once

#include "app/library/collection_record.hpp"
#include "app/store/config_store.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tessaran::actions {

// The collections in stored order, read without the lock. A missing or null `modes` is empty; an
// entry of the wrong type throws StoredTypeError.
std::vector<LaunchProfile> readModes(const agent::ConfigStore& store);
std::vector<LaunchProfile> modesOf(const Json& config);
// Replaces `modes` of a configuration object with the given list.
void putModes(Json& config, const std::vector<LaunchProfile>& modes);

// Checks the collection (FormatError with a sentence for the user), then inserts it, or replaces
// every stored collection with its id, in one hold of the configuration lock. Every stored
// collection is written back normalised.
boost::asio::awaitable<void> upsertMode(const agent::ConfigStore& store, LaunchProfile profile);

// Removes every collection with that id; an unknown id is not an error. Schedule marks stay.
boost::asio::awaitable<void> deleteMode(const agent::ConfigStore& store, std::string id);

// The collection carried by `mode-upsert/`, given the decoded UTF-8 text of its data. Throws
// FormatError when the text is not a JSON object and StoredTypeError for a value of the wrong
// type; the route answers both with an empty 400.
LaunchProfile modeFromRouteText(std::string_view json);

// The answer of the `modes` route: {"modes":[...]}.
Json modesAnswer(const std::vector<LaunchProfile>& modes);

inline constexpr std::size_t kMaxCollectionItems = 80;
inline constexpr std::size_t kMaxCollectionActions = 30;
inline constexpr int kMaxWaitSeconds = 600;

inline constexpr const char* kInvalidCollectionData = "Invalid collection data.";
inline constexpr const char* kInvalidCollectionAction = "Invalid collection action.";
inline constexpr const char* kInvalidWaitDuration = "Invalid wait duration.";
inline constexpr const char* kInvalidLink = "Invalid link.";
inline constexpr const char* kAppNotInLibrary =
    "The collection contains an app that is not in the library.";
inline constexpr const char* kInvalidCollectionId = "Invalid collection identifier.";

}  // namespace tessaran::actions
