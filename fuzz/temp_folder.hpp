#pragma once

#include <filesystem>

namespace tessaran::fuzz {

// A new empty folder in /dev/shm (else the system's temporary folder), removed with everything in it when the
// process ends.
const std::filesystem::path& processTempFolder();

// Empties the folder, keeping the folder itself.
void emptyFolder(const std::filesystem::path& folder);

}  // namespace tessaran::fuzz
