/*
 * Asks the operating system for the computer's name and substitutes a fixed word when the call
 * fails.
 */
#include "tools/tessaran_remote/host_name.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tessaran::remote {

std::string hostName() {
#ifdef _WIN32
    char buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof buffer;
    return GetComputerNameA(buffer, &size) ? std::string(buffer, size) : std::string("PC");
#else
    // The last byte is held back, so a name cut short still ends in zero.
    char buffer[256] = {};
    return ::gethostname(buffer, sizeof buffer - 1) == 0 ? std::string(buffer) : "computer";
#endif
}

}  // namespace tessaran::remote
