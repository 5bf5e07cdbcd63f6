#pragma once

#include <filesystem>
#include <string_view>

namespace tessaran::platform {

// Writes the bytes durably to `temporary`, then renames it over `file`, so a crash leaves either
// the old file whole or the new one. Where the system refuses to rename over an existing file,
// that file is removed first. The temporary is removed again when a step fails.
void replaceFile(const std::filesystem::path& file, std::string_view bytes,
                 const std::filesystem::path& temporary);

}  // namespace tessaran::platform
