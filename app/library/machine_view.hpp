#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran::actions {

// What discovery and the icon lookup read of the machine: environment variables and files. Both
// are injected so the Windows rules can be checked with Windows paths on any system.

// The value of an environment variable as UTF-8; a missing variable reads as empty.
using Environment = std::function<std::string(std::string_view name)>;
Environment processEnvironment();

// The freedesktop.org data folders: $XDG_DATA_HOME or ~/.local/share (empty when neither is
// known), and the absolute entries of $XDG_DATA_DIRS or /usr/local/share and /usr/share.
std::string xdgDataHome(const Environment& environment);
std::vector<std::string> xdgDataDirs(const Environment& environment);

// Paths are UTF-8 texts in the notation of the platform being described.
class FileSystemView {
public:
    virtual ~FileSystemView() = default;

    virtual bool isDirectory(const std::string& path) const = 0;

    // Calls onFile with the path of every regular file in the folder (and, when recursive, below
    // it) in listing order. Symbolic links are neither followed nor reported. Throws
    // std::filesystem::filesystem_error when listing fails; files reported before stay reported.
    virtual void listFiles(const std::string& folder, bool recursive,
                           const std::function<void(const std::string&)>& onFile) const = 0;

    // Throws std::filesystem::filesystem_error when the file cannot be read.
    virtual std::string readFile(const std::string& path) const = 0;

    // The size of a regular file (following links), nothing for anything else.
    virtual std::optional<std::uintmax_t> regularFileSize(const std::string& path) const = 0;

    // The path with every link resolved; the path itself when it cannot be resolved.
    virtual std::string canonicalPath(const std::string& path) const = 0;
};

// Lists an existing folder like FileSystemView::listFiles; a folder that does not exist is skipped
// and a listing that fails ends quietly, keeping what it reported before.
void eachFileIn(const FileSystemView& files, const std::string& folder, bool recursive,
                const std::function<void(const std::string&)>& onFile);

// The real file system of this machine.
std::shared_ptr<const FileSystemView> localFileSystem();

std::string utf8Path(const std::filesystem::path& path);
std::filesystem::path pathFromUtf8(std::string_view text);

}  // namespace tessaran::actions
