#pragma once

#include "app/platform/held_file.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace tessaran::updates {

// A downloaded installer held open from its check until it is started, so that the file started
// is the one whose size and digest matched: on Windows nobody can write, rename or delete it
// meanwhile, and elsewhere the open file itself is started. Destroying it lets the file go.
class InstallerFile {
public:
    InstallerFile() = default;

    // Holds the file and reads it whole through the held handle. Throws UpdateError "The update
    // download failed its integrity check." when its size or SHA-256 digest (given in either
    // case) differs, std::filesystem::filesystem_error when it cannot be opened or read.
    static InstallerFile verify(const std::filesystem::path& path, std::string_view expectedSha256,
                                std::uint64_t expectedSize);

    const std::filesystem::path& path() const { return path_; }
    // Nothing for a default-made value.
    const std::shared_ptr<const platform::HeldFile>& held() const { return held_; }

private:
    std::filesystem::path path_;
    std::shared_ptr<const platform::HeldFile> held_;
};

}  // namespace tessaran::updates
