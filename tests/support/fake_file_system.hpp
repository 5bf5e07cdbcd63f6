/*
 * Answers file system queries from memory, so library code can be tested with Windows or POSIX
 * paths on one machine. Tests first plant files, folders, links and failures; the const methods
 * then answer from those tables. Listing, reading and sizing resolve links before they look at the
 * files, while planted failures are matched against the path as the caller gave it. The counters
 * are mutable so that these const methods can record what was asked.
 */
#pragma once

#include "app/library/machine_view.hpp"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tessaran::test {

// An in-memory file tree with the path notation of either platform. Folders list their files in
// the order they were added; failures can be planted per folder or file.
class FakeFileSystem final : public actions::FileSystemView {
public:
    explicit FakeFileSystem(char separator) : separator_(separator) {}

    void addFile(const std::string& path, std::string content = {}) {
        files_.push_back({path, std::move(content)});
        // Adds every parent folder: /a/b/c.txt adds /a/b and /a. The loop stops at a separator in
        // position 0, so the root itself is not added.
        for (auto end = path.rfind(separator_); end != std::string::npos && end > 0;
             end = path.rfind(separator_, end - 1)) {
            folders_.insert(path.substr(0, end));
        }
    }
    void addFolder(const std::string& path) { folders_.insert(path); }
    // Listing the folder reports this many files, then fails.
    void failListingAfter(const std::string& folder, std::size_t files) {
        listingFailures_[folder] = files;
    }
    void failReading(const std::string& path) { unreadable_.insert(path); }
    // The folder is a link to another one: it resolves to its target's canonical path.
    void linkFolder(const std::string& link, const std::string& target) {
        folders_.insert(link);
        links_[link] = target;
    }

    bool isDirectory(const std::string& path) const override { return folders_.contains(path); }

    void listFiles(const std::string& folder, bool recursive,
                   const std::function<void(const std::string&)>& onFile) const override {
        const auto real = resolved(folder);
        const auto failure = listingFailures_.find(folder);
        std::size_t reported = 0;
        for (const auto& file : files_) {
            // The separator is part of the prefix, so listing /a doesn't pick up /ab/x.txt.
            if (!file.path.starts_with(real + separator_)) {
                continue;
            }
            const auto rest = file.path.substr(real.size() + 1);
            if (!recursive && rest.find(separator_) != std::string::npos) {
                continue;
            }
            // Checked before a file is reported: with 2 planted, two files reach the callback and
            // the third matching one throws.
            if (failure != listingFailures_.end() && reported == failure->second) {
                fail("Could not list the folder", folder);
            }
            ++reported;
            listed.push_back(folder);
            // Files are reported under the folder asked for, not its target: with /l linked to /a,
            // the file /a/x.txt appears as /l/x.txt.
            onFile(folder + separator_ + rest);
        }
    }

    std::string readFile(const std::string& path) const override {
        const auto* file = find(path);
        // A missing file and one planted as unreadable fail alike, with permission_denied. Neither
        // counts in reads.
        if (!file || unreadable_.contains(path)) {
            fail("Could not read the file", path);
        }
        ++reads;
        return file->content;
    }

    std::optional<std::uintmax_t> regularFileSize(const std::string& path) const override {
        // A planted read failure doesn't affect the size, so a file can be found here and still
        // fail to be read.
        const auto* file = find(path);
        return file ? std::optional<std::uintmax_t>(file->content.size()) : std::nullopt;
    }

    std::string canonicalPath(const std::string& path) const override { return resolved(path); }

    // The folder of every file reported, in order (to see which folders were listed how often).
    mutable std::vector<std::string> listed;
    mutable std::size_t reads = 0;

private:
    struct File {
        std::string path;
        std::string content;
    };

    [[noreturn]] static void fail(const char* what, const std::string& path) {
        throw std::filesystem::filesystem_error(what, path,
                                                std::make_error_code(std::errc::permission_denied));
    }

    std::string resolved(const std::string& path) const {
        for (const auto& [link, target] : links_) {
            if (path == link || path.starts_with(link + separator_)) {
                // Swaps the link for its target and keeps the rest, then resolves again, so links
                // may lead to other links. With /l linked to /a, /l/x.txt becomes /a/x.txt.
                return resolved(target + path.substr(link.size()));
            }
        }
        return path;
    }

    const File* find(const std::string& path) const {
        const auto real = resolved(path);
        for (const auto& file : files_) {
            if (file.path == real) {
                return &file;
            }
        }
        return nullptr;
    }

    char separator_;
    std::vector<File> files_;
    std::set<std::string> folders_;
    std::map<std::string, std::size_t> listingFailures_;
    std::set<std::string> unreadable_;
    std::map<std::string, std::string> links_;
};

// An environment of fixed variables.
inline actions::Environment fixedEnvironment(std::map<std::string, std::string> variables) {
    // The returned function owns the variables, so it can outlive the caller's map. An unknown
    // name gives an empty string, just like a variable set to nothing.
    return [variables = std::move(variables)](std::string_view name) {
        const auto it = variables.find(std::string(name));
        return it == variables.end() ? std::string() : it->second;
    };
}

}  // namespace tessaran::test
