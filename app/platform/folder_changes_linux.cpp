#include "app/platform/folder_changes.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace tessaran::platform {

// Everything that can change what a file in the folder holds, or which file a name means.
constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                   IN_MOVE_SELF;
// The watch no longer stands for the folder's path.
constexpr std::uint32_t kWatchLost = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

struct FolderChanges::Watch {
    int fd = -1;
    int watch = -1;

    ~Watch() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

FolderChanges::FolderChanges(std::filesystem::path folder)
    : folder_(std::move(folder)), watch_(std::make_unique<Watch>()) {
    watch_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FolderChanges::~FolderChanges() = default;

FolderChanges::Look FolderChanges::look() {
    auto& w = *watch_;
    if (w.fd < 0) {
        return Look::Unknown;
    }
    if (w.watch < 0) {
        w.watch = ::inotify_add_watch(w.fd, folder_.c_str(), kChanges | IN_ONLYDIR);
        // What was queued for an earlier watch says nothing about this one.
        alignas(inotify_event) std::array<char, 4096> stale{};
        while (::read(w.fd, stale.data(), stale.size()) > 0) {
        }
        return w.watch < 0 ? Look::Unknown : Look::Changed;
    }
    bool changed = false;
    alignas(inotify_event) std::array<char, 4096> events{};
    for (;;) {
        const ssize_t size = ::read(w.fd, events.data(), events.size());
        if (size <= 0) {
            if (size < 0 && errno != EAGAIN && errno != EINTR) {
                // The queue cannot be read: stop trusting it.
                ::inotify_rm_watch(w.fd, w.watch);
                w.watch = -1;
                return Look::Changed;
            }
            if (size < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        changed = true;
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
            if (event->wd == w.watch && (event->mask & kWatchLost) != 0) {
                ::inotify_rm_watch(w.fd, w.watch);
                w.watch = -1;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changed ? Look::Changed : Look::Unchanged;
}

}  // namespace tessaran::platform
