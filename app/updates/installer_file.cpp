/*
 * Reads a file through a handle, compares its size and digest with the expected ones, and passes
 * that same handle on in the result, so the path is not opened a second time between check and
 * use.
 */
#include "app/updates/installer_file.hpp"

#include "app/core/crypto.hpp"
#include "app/core/text.hpp"
#include "app/updates/update_error.hpp"

#include <vector>

namespace tessaran::updates {

InstallerFile InstallerFile::verify(const std::filesystem::path& path,
                                    std::string_view expectedSha256, std::uint64_t expectedSize) {
    auto held = platform::HeldFile::open(path);
    crypto::Sha256 hash;
    std::vector<char> piece(64 * 1024);
    std::uint64_t size = 0;
    while (const std::size_t n = held.read(piece)) {
        size += n;
        // One byte too many already decides the outcome, so the rest is not read. The size
        // comparison below then fails first, and the unfinished digest is not consulted.
        if (size > expectedSize) {
            break;
        }
        hash.update(piece.data(), n);
    }
    if (size != expectedSize ||
        crypto::toHex(hash.finish()) != text::toLowerAscii(expectedSha256)) {
        throw UpdateError("The update download failed its integrity check.");
    }
    InstallerFile file;
    file.path_ = path;
    file.held_ = std::make_shared<const platform::HeldFile>(std::move(held));
    return file;
}

}  // namespace tessaran::updates
