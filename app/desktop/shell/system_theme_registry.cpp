#include "app/desktop/shell/system_theme.hpp"

#include "app/platform/system_theme.hpp"

#include <QGuiApplication>

namespace tessaran::desktop {
namespace {

// The system tells running applications of a colour change through a palette change.
class RegistryTheme final : public SystemTheme {
public:
    RegistryTheme() {
        read();
        connect(qGuiApp, &QGuiApplication::paletteChanged, this, [this] { read(); });
    }

private:
    void read() { setDark(platform::systemColorScheme() == platform::SystemColorScheme::dark); }
};

}  // namespace

std::unique_ptr<SystemTheme> makeSystemTheme() {
    return std::make_unique<RegistryTheme>();
}

}  // namespace tessaran::desktop
