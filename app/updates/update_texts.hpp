#pragma once

// What the update screen and its notices say, word for word.

namespace tessaran::updates {

inline constexpr const char* kConnectingText = "Connecting to the update service…";
inline constexpr const char* kDownloadingText = "Downloading update…";
inline constexpr const char* kVerifyingText = "Verifying the download…";

// Brief notices after a check the user asked for.
inline constexpr const char* kLatestVersionNotice = "You are using the latest version.";
inline constexpr const char* kCheckFailedNotice =
    "Could not check for updates. Check your connection.";

}  // namespace tessaran::updates
