/*
 * Holds a file through a handle whose share mode keeps writers out, and remembers its size and
 * write time from opening. identify supplies those values in open and again in unchanged, which
 * also opens the path a second time to compare volume and file index. handle_ is -1 when nothing
 * is owned; the constructor takes the handle over, moves pass it on and release closes it once.
 */
#include "app/platform/held_file.hpp"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace tessaran::platform {
namespace {

// Reads the last error while building the exception, before unwinding runs destructors such as
// ~HeldFile, whose CloseHandle could replace it.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(
        what, path, std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

HANDLE handleOf(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

std::int64_t ticksOf(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

// One look at an open file: volume and id together name the file, while size and modified tell
// whether it was written to. modified stays in FILETIME ticks, since it is only compared with
// values of the same kind.
struct Identity {
    DWORD volume = 0;
    std::uint64_t id = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
};

// On failure out is left as it was and the last error still stands, so open can go straight to
// fail.
bool identify(HANDLE file, Identity& out) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return false;
    }
    out.volume = info.dwVolumeSerialNumber;
    out.id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    out.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    out.modified = ticksOf(info.ftLastWriteTime);
    return true;
}

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

}  // namespace

HeldFile::HeldFile(std::filesystem::path path, std::intptr_t handle)
    : path_(std::move(path)), handle_(handle) {}

// Read sharing only: a writer, a rename or a delete of the file fails while it is held.
HeldFile HeldFile::open(const std::filesystem::path& path) {
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        fail("Could not open the file", path);
    }
    // Takes ownership at once, so that a throw from here on closes the handle.
    HeldFile file(path, reinterpret_cast<std::intptr_t>(handle));
    Identity identity;
    if (!identify(handle, identity)) {
        fail("Could not inspect the file", path);
    }
    file.size_ = identity.size;
    file.modified_ = identity.modified;
    return file;
}

HeldFile::~HeldFile() {
    release();
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, -1)),
      size_(other.size_),
      modified_(other.modified_) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        // Closes the file held so far, which would otherwise stay open and shut to writers.
        release();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, -1);
        size_ = other.size_;
        modified_ = other.modified_;
    }
    return *this;
}

std::size_t HeldFile::read(std::span<char> buffer) {
    DWORD read = 0;
    // ReadFile takes a 32-bit count, so one call is capped at 1073741824 bytes. A larger buffer is
    // filled only in part and the caller reads on.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!::ReadFile(handleOf(handle_), buffer.data(), wanted, &read, nullptr)) {
        fail("Could not read the file", path_);
    }
    return read;
}

// Programs are started by path here, so the path must still lead to the held file.
bool HeldFile::unchanged() const {
    Identity held;
    // The -1 test comes first so that a moved-from object answers false without a system call on
    // its handle. A failed query also answers false.
    if (handle_ == -1 || !identify(handleOf(handle_), held) || held.size != size_ ||
        held.modified != modified_) {
        return false;
    }
    // Opens whatever the path names now. Asking only for attributes does not clash with the
    // read-only sharing of the held handle.
    HANDLE named = ::CreateFileW(path_.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::unique_ptr<void, HandleCloser> open(named);
    Identity atPath;
    // Size and time need no second comparison: the same volume and id mean the file that was
    // checked above.
    return identify(named, atPath) && atPath.volume == held.volume && atPath.id == held.id;
}

void HeldFile::release() noexcept {
    if (handle_ != -1) {
        ::CloseHandle(handleOf(std::exchange(handle_, -1)));
    }
}

}  // namespace tessaran::platform
