#pragma once

#include "app/core/http/https_download.hpp"
#include "app/updates/installer_file.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessaran::updates {

struct DownloadProgress {
    std::uint64_t receivedBytes = 0;
    // Received ÷ expected size, kept within 0..1.
    double fraction = 0;
    // "Downloading update…" for each piece, "Verifying the download…" once all is in.
    std::string_view status;
};

using DownloadProgressHandler = std::function<void(const DownloadProgress&)>;

// Downloads the installer at an https link (redirects not followed) into a new file
// "quillarno-update-<microseconds since the epoch>.exe" in the temporary folder and yields it held
// open, once its size and SHA-256 digest (either case), read back through the held handle, match.
// The file is created only after the answer's stated length, if any, matched the expected size;
// onProgress is called once per received piece and once before verification. Throws UpdateError
// (or a transport ClientError) on failure, and then no file is left behind.
// The inactivity limit between pieces is 30 seconds unless limits say otherwise.
boost::asio::awaitable<InstallerFile> downloadWindowsInstaller(
    std::string url, std::string expectedSha256, std::uint64_t expectedSize,
    DownloadProgressHandler onProgress = {}, http::DownloadLimits limits = {});

}  // namespace tessaran::updates
