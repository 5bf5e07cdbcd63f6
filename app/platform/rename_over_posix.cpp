/*
 * Renames with a single call to the C library and hands a failure back as an error code.
 */
#include "app/platform/rename_over.hpp"

#include <cerrno>
#include <cstdio>

namespace tessaran::platform {

std::error_code renameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        return std::error_code(errno, std::generic_category());
    }
    return {};
}

}  // namespace tessaran::platform
