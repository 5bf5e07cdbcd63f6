#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace tessaran::platform {

// An existing file held open for reading, so that what was read from it is what a later step
// uses. Windows: while it is held, others may read the file but not write, rename or delete it.
// Elsewhere nothing stops a writer, so `unchanged` tells whether anybody did.
class HeldFile {
public:
    // Opens without following a link at the last step of the path (POSIX). Throws
    // std::filesystem::filesystem_error when the file cannot be opened, for instance because
    // another program has it open for writing (Windows).
    static HeldFile open(const std::filesystem::path& path);

    ~HeldFile();
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Reads on from the current position; 0 at the end. Throws std::filesystem::filesystem_error.
    std::size_t read(std::span<char> buffer);

    // True while the file's size and modification time are those it had when it was opened (a
    // write moves the time; a rename over the path or a removal does not matter where the open
    // file itself is started), and on Windows while its path still names this very file.
    bool unchanged() const;

    // The descriptor (POSIX) or HANDLE (Windows); -1 once moved from.
    std::intptr_t native() const { return handle_; }

private:
    HeldFile(std::filesystem::path path, std::intptr_t handle);
    void release() noexcept;

    std::filesystem::path path_;
    std::intptr_t handle_ = -1;
    // The state at opening, as unchanged compares it.
    std::uint64_t size_ = 0;
    std::int64_t modified_ = 0;
};

}  // namespace tessaran::platform
