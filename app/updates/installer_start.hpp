#pragma once

#include "app/platform/process_runner.hpp"
#include "app/updates/installer_file.hpp"

#include <exception>
#include <filesystem>
#include <string>

namespace tessaran::updates {

// The downloaded installer with the switches of a silent installation: no message boxes, no
// restart of Windows, no initial prompt, and the applications holding its files closed.
platform::ProcessSpec installerCommand(const std::filesystem::path& installer);

// Starts exactly the held, checked installer detached and returns; throws when it cannot be
// started, or when its file changed after the check. On success the caller lets the file go and
// ends the window process with exit code 0 at once, so the installer can replace its files. The
// installer file is left in place.
void startWindowsInstaller(const InstallerFile& installer, platform::ProcessRunner& runner);

// "Update could not be installed: " and the failure's description, for the update screen.
std::string installFailureText(std::exception_ptr failure);

}  // namespace tessaran::updates
