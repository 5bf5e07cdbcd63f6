/*
 * Writes the new bytes to a temporary file, renames it over the target, and clears the temporary
 * away if either step throws.
 */
#include "app/platform/replace_file.hpp"

#include "app/platform/durable_file.hpp"
#include "app/platform/rename_over.hpp"

namespace tessaran::platform {

void replaceFile(const std::filesystem::path& file, std::string_view bytes,
                 const std::filesystem::path& temporary) {
    try {
        writeFileDurably(temporary, bytes);
        if (const std::error_code ec = renameOver(temporary, file)) {
            throw std::filesystem::filesystem_error("Could not replace the file", temporary, file,
                                                    ec);
        }
    } catch (...) {
        // The removal's own error is dropped so that the caller still gets the first failure.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

}  // namespace tessaran::platform
