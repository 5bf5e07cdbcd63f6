#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaran::updates {

// The largest installer the product accepts (512 MiB).
inline constexpr std::uint64_t kMaxInstallerSize = 536870912;

// An update the service requires and whose download passed every check.
struct UpdateInfo {
    std::string requiredVersion;
    std::string downloadUrl;
    std::string sha256;  // 64 lowercase hexadecimal digits
    std::uint64_t sizeBytes = 0;
    std::optional<std::string> releaseNotes;
};

// Reads the service's answer to the update check. Nothing when no update is required: no
// `requiredVersion`, or one that is not newer than the running version. Throws UpdateError with
// "Invalid update information." for a body that is not a JSON object of the expected types, and
// "Invalid update download link." for a required update whose link is not an https .exe on the
// service's own origin, whose digest is not 64 hexadecimal digits or whose size is not 1 byte to
// 512 MiB.
std::optional<UpdateInfo> readUpdateInformation(std::string_view body,
                                                std::string_view serviceBaseUrl);

}  // namespace tessaran::updates
