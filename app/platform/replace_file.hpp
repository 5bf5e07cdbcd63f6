#pragma once

#include <filesystem>
#include <string_view>

namespace tessaran::platform {

// Writes the bytes durably to `temporary`, then puts it in the place of `file` in one step, so a
// crash or a failure leaves either the old file whole or the new one, never neither. When the
// replacement fails (on Windows after retrying for a moment while another program holds one of
// the files), the old file stays as it was, the temporary is removed where the system lets it go,
// and std::filesystem::filesystem_error is thrown.
void replaceFile(const std::filesystem::path& file, std::string_view bytes,
                 const std::filesystem::path& temporary);

}  // namespace tessaran::platform
