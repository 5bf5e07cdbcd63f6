#pragma once

#include <cstdint>

namespace tessaran::platform {

using ProcessId = std::uint32_t;

ProcessId currentProcessId();

// True while a process with this id exists, also when it belongs to another user; false once it
// has ended. Linux: kill with signal 0. Windows: OpenProcess and a zero wait on its handle.
bool processIsRunning(ProcessId id);

}  // namespace tessaran::platform
