#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaran::platform {

// Creates the file (readable only by the user where the system allows), writes the bytes and
// flushes them to disk before returning. Throws std::filesystem::filesystem_error on failure.
void writeFileDurably(const std::filesystem::path& path, std::string_view bytes);

// The whole file, or nothing when it does not exist. Other failures throw
// std::filesystem::filesystem_error.
std::optional<std::string> readFileIfExists(const std::filesystem::path& path);

// Creates the folder and its missing parents, readable only by the user where the system allows.
void createPrivateFolder(const std::filesystem::path& folder);

}  // namespace tessaran::platform
