#include "app/platform/folder_changes.hpp"

namespace tessaran::platform {

// Nothing is watched here: readers compare file stamps.
struct FolderChanges::Watch {};

FolderChanges::FolderChanges(std::filesystem::path folder) : folder_(std::move(folder)) {}

FolderChanges::~FolderChanges() = default;

FolderChanges::Look FolderChanges::look() {
    return Look::Unknown;
}

}  // namespace tessaran::platform
