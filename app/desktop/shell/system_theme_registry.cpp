#include "app/desktop/shell/system_theme.hpp"

#include "app/platform/system_theme.hpp"

#include <QMetaObject>

namespace tessaran::desktop {
namespace {

bool isDark(platform::SystemColorScheme scheme) {
    return scheme == platform::SystemColorScheme::dark;
}

// The user's AppsUseLightTheme, watched in the registry from the start.
class RegistryTheme final : public SystemTheme {
public:
    RegistryTheme() {
        // The watcher reports on a thread of its own; each report is applied on this object's.
        watcher_ = platform::watchSystemColorScheme([this](platform::SystemColorScheme scheme) {
            QMetaObject::invokeMethod(
                this, [this, scheme] { setDark(isDark(scheme)); }, Qt::QueuedConnection);
        });
        // Read once the watcher runs, so that no change in between is missed.
        setDark(isDark(platform::systemColorScheme()));
    }

    // No report may arrive once the object is going.
    ~RegistryTheme() override { watcher_.reset(); }

private:
    std::unique_ptr<platform::SystemColorSchemeWatcher> watcher_;
};

}  // namespace

std::unique_ptr<SystemTheme> makeSystemTheme() {
    return std::make_unique<RegistryTheme>();
}

}  // namespace tessaran::desktop
