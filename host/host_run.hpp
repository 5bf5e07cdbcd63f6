#pragma once

#include <string>
#include <vector>

namespace tessaran::host {

// Plays the role the arguments (those after the program name, as UTF-8) choose and returns the
// process's exit code. Both program entries, the POSIX main and the Windows GUI entry, call it.
int runHost(std::vector<std::string> arguments);

}  // namespace tessaran::host
