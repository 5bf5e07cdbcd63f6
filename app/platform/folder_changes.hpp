#pragma once

#include <filesystem>
#include <memory>

namespace tessaran::platform {

// Tells whether anything in one folder may have changed between two looks, where the system
// reports changes as part of the call that makes them: a look then costs no path lookup, and a
// change that another process finished before it asked us anything is always seen. Linux:
// inotify. Elsewhere every look is Unknown and callers compare file stamps instead.
class FolderChanges {
public:
    enum class Look {
        // Watched, and nothing in the folder changed since the last look.
        Unchanged,
        // Watched from now on, but something changed since the last look, or the watch only
        // began with this look.
        Changed,
        // Not watched: the folder does not exist, or the system cannot watch it.
        Unknown,
    };

    explicit FolderChanges(std::filesystem::path folder);
    ~FolderChanges();
    FolderChanges(const FolderChanges&) = delete;
    FolderChanges& operator=(const FolderChanges&) = delete;

    // Starts watching when not yet watching (again, after the folder was removed or moved).
    Look look();

private:
    struct Watch;
    std::filesystem::path folder_;
    std::unique_ptr<Watch> watch_;
};

}  // namespace tessaran::platform
