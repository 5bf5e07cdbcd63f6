#pragma once

#include "app/core/json.hpp"

#include <filesystem>
#include <vector>

namespace tessaran::service {

// Writes the accounts as a Firebase emulator export (firebase-export-metadata.json and
// auth_export/accounts.json) into the folder, for `firebase emulators:start --import FOLDER`.
// Readable by the user only: the emulator's password hashes hold the passwords themselves.
// Throws std::runtime_error when the folder cannot be written.
void writeEmulatorImport(const std::filesystem::path& folder, const std::vector<Json>& accounts);

}  // namespace tessaran::service
