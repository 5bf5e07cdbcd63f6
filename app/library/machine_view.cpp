/*
 * Reads environment variables and files for discovery and icon lookup, behind interfaces that
 * callers can replace. LocalFileSystem converts UTF-8 text to native paths on the way in and back
 * on the way out, and keeps no state between calls. eachFileIn wraps any view's listing so that an
 * unreadable folder does not stop a scan. The XDG functions work purely on the Environment they
 * are given.
 */
#include "app/library/machine_view.hpp"

#include "app/platform/durable_file.hpp"
#include "app/platform/environment.hpp"

#include <algorithm>
#include <system_error>

namespace tessaran::actions {
namespace {

namespace fs = std::filesystem;

class LocalFileSystem final : public FileSystemView {
public:
    bool isDirectory(const std::string& path) const override {
        std::error_code ec;
        // The error_code overload does not throw for a file system error; a path that cannot be
        // examined reads as not being a directory.
        return fs::is_directory(pathFromUtf8(path), ec);
    }

    void listFiles(const std::string& folder, bool recursive,
                   const std::function<void(const std::string&)>& onFile) const override {
        // The two iterators are unrelated types, so the choice is made here and the loop is a
        // template.
        if (recursive) {
            list<fs::recursive_directory_iterator>(folder, onFile);
        } else {
            list<fs::directory_iterator>(folder, onFile);
        }
    }

    std::string readFile(const std::string& path) const override {
        auto content = platform::readFileIfExists(pathFromUtf8(path));
        if (!content) {
            // Throws the type eachFileIn catches, so a failed read inside an onFile callback also
            // ends that folder's listing.
            throw fs::filesystem_error("Could not read the file", pathFromUtf8(path),
                                       std::make_error_code(std::errc::no_such_file_or_directory));
        }
        return std::move(*content);
    }

    std::optional<std::uintmax_t> regularFileSize(const std::string& path) const override {
        std::error_code ec;
        const auto file = pathFromUtf8(path);
        if (!fs::is_regular_file(file, ec)) {
            return std::nullopt;
        }
        const auto size = fs::file_size(file, ec);
        // The file can vanish between the type check and the size query, so the error is checked
        // again.
        return ec ? std::nullopt : std::optional<std::uintmax_t>(size);
    }

    std::string canonicalPath(const std::string& path) const override {
        std::error_code ec;
        const auto resolved = fs::canonical(pathFromUtf8(path), ec);
        return ec ? path : utf8Path(resolved);
    }

private:
    template <typename Iterator>
    static void list(const std::string& folder,
                     const std::function<void(const std::string&)>& onFile) {
        // Two error codes are kept apart: one for an entry's type, which merely skips that entry,
        // and ec for opening or advancing, which ends the loop. A failed increment also turns the
        // iterator into the end iterator, so ec has to be tested after the loop to tell failure
        // from completion.
        const auto root = pathFromUtf8(folder);
        std::error_code ec;
        Iterator it(root, fs::directory_options::none, ec);
        for (; !ec && it != Iterator(); it.increment(ec)) {
            // symlink_status: a link is reported as a link, never as what it points to.
            std::error_code typeError;
            if (it->symlink_status(typeError).type() == fs::file_type::regular) {
                onFile(utf8Path(it->path()));
            }
        }
        if (ec) {
            throw fs::filesystem_error("Could not list the folder", root, ec);
        }
    }
};

}  // namespace

void eachFileIn(const FileSystemView& files, const std::string& folder, bool recursive,
                const std::function<void(const std::string&)>& onFile) {
    if (!files.isDirectory(folder)) {
        return;
    }
    try {
        files.listFiles(folder, recursive, onFile);
    } catch (const fs::filesystem_error&) {
        // The rest of this folder is out of reach; the next one may be fine.
    }
}

// The variable is looked up at each call, not captured when the function object is made.
Environment processEnvironment() {
    return [](std::string_view name) { return platform::environmentVariable(name); };
}

// A relative XDG_DATA_HOME counts as unset. With HOME=/home/a the result is then
// /home/a/.local/share.
std::string xdgDataHome(const Environment& environment) {
    auto dataHome = environment("XDG_DATA_HOME");
    if (dataHome.starts_with('/')) {
        return dataHome;
    }
    const auto home = environment("HOME");
    return home.empty() ? std::string() : home + "/.local/share";
}

std::vector<std::string> xdgDataDirs(const Environment& environment) {
    const auto list = environment("XDG_DATA_DIRS");
    std::vector<std::string> dirs;
    std::size_t start = 0;
    // The bound includes list.size() so that the last entry is handled, and min turns a missing
    // colon into the end of the text. "/a::b:/c" yields /a and /c; an empty list takes one round
    // and adds nothing.
    while (start <= list.size()) {
        const auto end = std::min(list.find(':', start), list.size());
        auto dir = list.substr(start, end - start);
        // Relative entries are invalid and ignored.
        if (dir.starts_with('/')) {
            dirs.push_back(std::move(dir));
        }
        start = end + 1;
    }
    if (dirs.empty()) {
        dirs = {"/usr/local/share", "/usr/share"};
    }
    return dirs;
}

std::shared_ptr<const FileSystemView> localFileSystem() {
    return std::make_shared<const LocalFileSystem>();
}

std::string utf8Path(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path pathFromUtf8(std::string_view text) {
    // Going through char8_t makes the path constructor read UTF-8; on Windows a plain char string
    // would be read in the active code page.
    return fs::path(std::u8string(text.begin(), text.end()));
}

}  // namespace tessaran::actions
