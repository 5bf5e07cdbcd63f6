#pragma once

#include <filesystem>
#include <system_error>

namespace tessaran::platform {

// Renames `from` onto `to` in one step, replacing `to` when it exists; `to` is never removed
// first, so a failure leaves it as it was. Windows: write-through, and retried for about a second
// while another program (a scanner, an indexer) holds either file without delete sharing.
// Yields the error of the last attempt, or nothing on success.
std::error_code renameOver(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tessaran::platform
