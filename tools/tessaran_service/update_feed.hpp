#pragma once

#include "app/core/json.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaran::service {

inline constexpr std::string_view kDownloadPrefix = "/v1/updates/download/";

// The Windows release that clients must run, and its installer on disk.
class UpdateFeed {
public:
    // No release: clients are told that no version is required.
    UpdateFeed() = default;
    // Throws std::runtime_error (with a sentence for the operator) for a manifest that does not
    // fit the installer: a missing requiredVersion, a sha256 or sizeBytes that differ from the
    // file, a file that is not a readable .exe of 1 byte to 512 MiB, or a file name that cannot
    // stand in a URL as it is. A missing sha256 or sizeBytes is computed from the file.
    UpdateFeed(const Json& manifest, std::filesystem::path installer, std::string publicBaseUrl);

    // The update information for a platform; throws ApiError 404 for any but "windows".
    Json current(std::string_view platform) const;
    // The installer when path is its download path.
    std::optional<std::filesystem::path> installerAt(std::string_view path) const;

private:
    std::optional<Json> answer_;
    std::filesystem::path installer_;
    std::string downloadPath_;
};

}  // namespace tessaran::service
