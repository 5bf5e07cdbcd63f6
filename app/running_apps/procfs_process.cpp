/*
 * Turns text already read from /proc into the fields of a ProcfsProcess, without opening a file
 * itself. The name starts from the short kernel one and is lengthened only when another source
 * plainly continues it. The status text is read line by line, and a field whose line is absent
 * keeps the value the caller put there.
 */
#include "app/running_apps/procfs_process.hpp"

#include "app/core/text.hpp"

#include <cmath>
#include <sstream>
#include <vector>

namespace tessaran::actions {
namespace {

// The kernel keeps at most this many characters of a process name.
constexpr std::size_t kCommLength = 15;

// The kernel adds " (deleted)" to the link target once the executable's file is gone, so
// "/usr/bin/tool (deleted)" has to lose that ending before the last path part, "tool", is taken.
std::string baseName(std::string path) {
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
    }
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string fullName(std::string comm, const std::optional<std::string>& executable,
                     const std::optional<std::string>& commandLine) {
    if (!comm.empty() && comm.back() == '\n') {
        comm.pop_back();
    }
    // The newline is gone by now, so fewer than 15 characters prove that nothing was cut.
    if (comm.size() < kCommLength) {
        return comm;
    }
    std::vector<std::string> candidates;
    if (executable) {
        candidates.push_back(baseName(*executable));
    }
    if (commandLine) {
        // Arguments are separated by NUL characters; without one, find gives npos and substr keeps
        // the whole text.
        candidates.push_back(baseName(commandLine->substr(0, commandLine->find('\0'))));
    }
    for (const auto& candidate : candidates) {
        // The candidate must extend the cut name: "gnome-session-b" becomes
        // "gnome-session-binary", while an interpreter's path does not start with the script's
        // name and is passed over.
        if (candidate.size() > comm.size() && candidate.starts_with(comm)) {
            return candidate;
        }
    }
    return comm;
}

}  // namespace

std::string procfsProcessName(std::string comm, const std::optional<std::string>& executable,
                              const std::optional<std::string>& commandLine) {
    // Names go out in JSON answers, which carry UTF-8 only.
    return text::withValidUtf8(fullName(std::move(comm), executable, commandLine));
}

void readProcfsStatus(std::string_view status, ProcfsProcess& process) {
    std::istringstream lines{std::string(status)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "State:") {
            fields >> process.state;
        } else if (key == "PPid:") {
            fields >> process.parent;
        } else if (key == "Uid:") {
            std::int64_t real = -1, effective = -1, saved = -1;
            // The effective id sits between the two that matter and is read only to step past it.
            fields >> real >> effective >> saved;
            process.signalUids = {real, saved};
        } else if (key == "VmRSS:") {
            // The value is in KiB: 1280 is 1.25 MiB or 12.5 tenths, which rounds to 12 and is
            // stored as 1.2.
            double kib = 0;
            fields >> kib;
            // One decimal, halves to even (the default rounding mode).
            process.memoryMb = std::nearbyint(kib / 1024.0 * 10.0) / 10.0;
        }
    }
}

}  // namespace tessaran::actions
