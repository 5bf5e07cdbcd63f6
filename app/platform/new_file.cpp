#include "app/platform/new_file.hpp"

#include <utility>

namespace tessaran::platform {

// Ownership of the handle is the same on every system; only creating, writing and releasing it
// differ.
NewFile::~NewFile() {
    release();
}

NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, nullptr)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

}  // namespace tessaran::platform
