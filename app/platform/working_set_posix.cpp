#include "app/platform/working_set.hpp"

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tessaran::platform {
namespace {

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool droppable = false;
};

// A mapping header of /proc/self/smaps: "start-end perms offset device inode [path]".
bool parseHeader(const std::string& line, Mapping& mapping) {
    std::istringstream in(line);
    std::string range, perms, offset, device, path;
    unsigned long long inode = 0;
    if (!(in >> range >> perms >> offset >> device >> inode)) {
        return false;
    }
    const auto dash = range.find('-');
    if (dash == std::string::npos || perms.size() != 4) {
        return false;
    }
    in >> path;
    mapping.start = std::stoull(range.substr(0, dash), nullptr, 16);
    mapping.end = std::stoull(range.substr(dash + 1), nullptr, 16);
    // Private, not writable, backed by a file: its pages are the file's own unless some page was
    // copied on a write, which the counters below tell.
    mapping.droppable = perms[1] != 'w' && perms[3] == 'p' && inode != 0 && path.starts_with('/');
    return true;
}

bool nonZeroCounter(const std::string& line, const char* name) {
    const std::string prefix = std::string(name) + ":";
    if (!line.starts_with(prefix)) {
        return false;
    }
    std::istringstream in(line.substr(prefix.size()));
    unsigned long long kilobytes = 0;
    in >> kilobytes;
    return kilobytes != 0;
}

std::vector<Mapping> cleanFileMappings() {
    std::ifstream smaps("/proc/self/smaps");
    std::vector<Mapping> found;
    Mapping current;
    bool inMapping = false;
    for (std::string line; std::getline(smaps, line);) {
        Mapping header;
        if (!line.empty() && line.find(':') != std::string::npos &&
            line.find(' ') > line.find(':')) {
            // A counter line ("Name:   value kB") of the current mapping. Copied pages count as
            // anonymous, or as swap once swapped out; dirty pages of the file cache do not.
            if (inMapping && (nonZeroCounter(line, "Anonymous") || nonZeroCounter(line, "Swap"))) {
                current.droppable = false;
            }
            continue;
        }
        if (parseHeader(line, header)) {
            if (inMapping && current.droppable) {
                found.push_back(current);
            }
            current = header;
            inMapping = true;
        }
    }
    if (inMapping && current.droppable) {
        found.push_back(current);
    }
    return found;
}

}  // namespace

void releaseStartupMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
    for (const auto& mapping : cleanFileMappings()) {
        // Only the page table entries go: the pages stay in the file cache.
        ::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start,
                  MADV_DONTNEED);
    }
}

}  // namespace tessaran::platform
