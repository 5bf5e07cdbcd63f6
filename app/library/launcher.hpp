#pragma once

#include "app/library/launch_discovery.hpp"
#include "app/platform/launch_target_starter.hpp"
#include "app/store/config_store.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tessaran::actions {

enum class LaunchTargetKind { Url, StoreApp, File };

// A scheme followed by "://" (any case) is a URL; a lower-case start of "shell:appsfolder\" is a
// store app; anything else is a file.
LaunchTargetKind launchTargetKind(std::string_view target);

// The ids of a `launch-selected/` request: the list split at "," keeping only the parts that are
// 12 lower-case hexadecimal characters, in request order.
std::vector<std::string> selectedLaunchIds(std::string_view list);

// Starts launch-library items and web links on this PC. A log line that cannot be stored never
// stops or undoes a launch.
class Launcher {
public:
    Launcher(const agent::ConfigStore& store, LaunchDiscovery& discovery,
             platform::LaunchTargetStarter& starter);

    // Starts the items with these ids in library order, each once, refreshing the library first
    // when a selected item may have moved. Returns the number of targets started (0 when none).
    // A target that cannot be started throws and ends the run.
    boost::asio::awaitable<int> launchItemIds(std::vector<std::string> ids);

    // Opens a web link; throws FormatError("invalid URL") when isSafeWebUrl refuses it.
    boost::asio::awaitable<void> openUrl(std::string url);

private:
    const agent::ConfigStore& store_;
    LaunchDiscovery& discovery_;
    platform::LaunchTargetStarter& starter_;
};

}  // namespace tessaran::actions
