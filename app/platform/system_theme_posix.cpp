#include "app/platform/system_theme.hpp"

// The Linux window follows the desktop's colour scheme through the settings portal, read by the
// window module itself; there is no title bar of ours to colour.
namespace tessaran::platform {
namespace {

class NothingToWatch final : public SystemColorSchemeWatcher {};

}  // namespace

SystemColorScheme systemColorScheme() {
    return SystemColorScheme::unknown;
}

bool setDarkTitleBar(std::uintptr_t, bool) {
    return false;
}

std::unique_ptr<SystemColorSchemeWatcher> watchSystemColorScheme(
    std::function<void(SystemColorScheme)>) {
    return std::make_unique<NothingToWatch>();
}

}  // namespace tessaran::platform
