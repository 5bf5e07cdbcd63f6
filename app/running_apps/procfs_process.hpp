#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaran::actions {

// One process as /proc describes it. Its name is chosen by the process itself, so it may hold
// any bytes but the terminating zero.
struct ProcfsProcess {
    std::int64_t id = 0;
    std::string name;  // UTF-8
    char state = '?';
    std::int64_t parent = 0;
    std::array<std::int64_t, 2> signalUids{-1, -1};  // real and saved user ids
    double memoryMb = 0;

    bool ended() const { return state == 'Z' || state == 'X'; }
    bool kernelThread() const { return id == 2 || parent == 2; }
};

// The name a user knows the process by, from the text of /proc/PID/comm. comm is cut to 15
// characters, so a longer name is taken from the executable's path (the target of
// /proc/PID/exe) or the first argument (/proc/PID/cmdline) when it continues the cut one. Bytes
// that are not UTF-8 become U+FFFD.
std::string procfsProcessName(std::string comm, const std::optional<std::string>& executable,
                              const std::optional<std::string>& commandLine);

// State, parent, user ids and resident memory from the text of /proc/PID/status.
void readProcfsStatus(std::string_view status, ProcfsProcess& process);

}  // namespace tessaran::actions
