#include "fuzz/temp_folder.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tessaran::fuzz {
namespace {

struct OwnedFolder {
    std::filesystem::path path;
    OwnedFolder() {
        // In memory where the system offers it: the configuration store flushes every write to
        // disk, which would otherwise bound a target to a few dozen inputs a second.
        std::error_code ec;
        const auto base = std::filesystem::is_directory("/dev/shm", ec)
                              ? std::filesystem::path("/dev/shm")
                              : std::filesystem::temp_directory_path();
        std::string pattern = base / "tessaran-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        path = pattern;
    }
    ~OwnedFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::filesystem::path& processTempFolder() {
    static const OwnedFolder folder;
    return folder.path;
}

void emptyFolder(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::filesystem::remove_all(entry.path());
    }
}

}  // namespace tessaran::fuzz
