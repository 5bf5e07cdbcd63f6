#pragma once

#include <filesystem>
#include <span>

namespace tessaran::platform {

// A file this process has just created, written from the start in order. Creation never opens a
// file that already exists or follows a link planted under its name (temporary folders are shared
// on some systems). Destroying it closes the file but leaves it on disk.
class NewFile {
public:
    // Readable and writable by the user only; `executable` lets the user run it where the system
    // has such a permission. Throws std::filesystem::filesystem_error when the name is taken or
    // the file cannot be created.
    static NewFile create(const std::filesystem::path& path, bool executable);

    ~NewFile();
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Throws std::filesystem::filesystem_error when the bytes cannot all be written.
    void write(std::span<const char> bytes);
    // Hands everything to the system and closes; throws when that fails. Nothing to do twice.
    void close();

private:
    NewFile(std::filesystem::path path, void* handle) : path_(std::move(path)), handle_(handle) {}
    void release() noexcept;

    std::filesystem::path path_;
    // A file descriptor or a Windows handle; null once closed.
    void* handle_ = nullptr;
};

}  // namespace tessaran::platform
