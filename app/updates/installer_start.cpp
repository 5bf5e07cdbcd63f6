#include "app/updates/installer_start.hpp"

namespace tessaran::updates {

platform::ProcessSpec installerCommand(const std::filesystem::path& installer) {
    const std::u8string name = installer.u8string();
    platform::ProcessSpec spec;
    spec.program.assign(reinterpret_cast<const char*>(name.data()), name.size());
    spec.args = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-", "/CLOSEAPPLICATIONS"};
    return spec;
}

void startWindowsInstaller(const std::filesystem::path& installer,
                           platform::ProcessRunner& runner) {
    runner.startDetached(installerCommand(installer));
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
