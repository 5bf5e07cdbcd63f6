/*
 * Builds the silent installer command, starts it through a process runner, and turns a caught
 * failure into text for the user. Starting requires an installer that carries a held file.
 */
#include "app/updates/installer_start.hpp"

#include <stdexcept>

namespace tessaran::updates {

platform::ProcessSpec installerCommand(const std::filesystem::path& installer) {
    const std::u8string name = installer.u8string();
    platform::ProcessSpec spec;
    // Copies the UTF-8 bytes of the path unchanged, since char8_t text does not convert to
    // std::string by itself.
    spec.program.assign(reinterpret_cast<const char*>(name.data()), name.size());
    spec.args = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-", "/CLOSEAPPLICATIONS"};
    return spec;
}

void startWindowsInstaller(const InstallerFile& installer, platform::ProcessRunner& runner) {
    if (!installer.held()) {
        throw std::invalid_argument("The installer was not checked.");
    }
    auto command = installerCommand(installer.path());
    // Shares ownership of the open file with the command, so the handle lives at least as long as
    // the command does.
    command.image = installer.held();
    runner.startDetached(std::move(command));
}

std::string installFailureText(std::exception_ptr failure) {
    std::string description = "An unknown failure.";
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
    }
    return "Update could not be installed: " + description;
}

}  // namespace tessaran::updates
