/*
 * Keeps the app-wide values that pages share, namely theme, display name, avatar colour and a
 * signal for manual update checks, and announces real changes to QML. The theme in force comes
 * from the chosen mode and, in system mode, from the system's setting. The preferences and system
 * theme are held by reference and must outlive the object. One instance is registered at a time,
 * and it must be constructed before QML asks for the singleton.
 */
#include "app/desktop/shell/power_app.hpp"

#include <QQmlEngine>

#include <algorithm>
#include <array>

namespace tessaran::desktop {
namespace {

// The most recently constructed instance, not owned here.
PowerApp* current = nullptr;

constexpr std::array<QRgb, PowerApp::kAvatarColors> kAvatarPalette = {
    0xFF6C7EF2, 0xFF22A98B, 0xFFDF8B43, 0xFFCE5B75, 0xFF8C63C7, 0xFF3189C9, 0xFF6C9A43, 0xFF52616B,
};

}  // namespace

PowerApp::PowerApp(Preferences& preferences, SystemTheme& systemTheme, QObject* parent)
    : QObject(parent), preferences_(preferences), systemTheme_(systemTheme) {
    // dark_ is the value last announced, while dark() works out the present one. Comparing the two
    // lets a system change pass silently when a fixed light or dark mode is chosen.
    dark_ = dark();
    connect(&systemTheme_, &SystemTheme::darkChanged, this, [this] {
        if (dark() != dark_) {
            dark_ = dark();
            emit darkChanged();
        }
    });
    current = this;
}

PowerApp::~PowerApp() {
    // If a newer instance has registered itself since, it stays registered.
    if (current == this) {
        current = nullptr;
    }
}

PowerApp* PowerApp::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine could take ownership of the singleton and delete an object that
    // C++ owns.
    QJSEngine::setObjectOwnership(current, QJSEngine::CppOwnership);
    return current;
}

PowerApp* PowerApp::instance() {
    return current;
}

// Applies the stored mode without writing it back. A missing preference is passed on as an empty
// name.
void PowerApp::loadThemePreference() {
    setThemeMode(themeModeFromName(
        preferences_.text(Preferences::kAppearanceMode).value_or(QString()).toStdString()));
}

void PowerApp::saveThemePreference(ThemeMode mode) {
    setThemeMode(mode);
    // Written even when the mode is unchanged. The length is passed along, so the name need not
    // end in a null character.
    preferences_.setText(Preferences::kAppearanceMode,
                         QString::fromUtf8(themeModeName(mode).data(),
                                           static_cast<qsizetype>(themeModeName(mode).size())));
}

QString PowerApp::themeModeText() const {
    const auto name = themeModeName(themeMode_);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void PowerApp::setThemeModeText(const QString& name) {
    saveThemePreference(themeModeFromName(name.toStdString()));
}

bool PowerApp::dark() const {
    switch (themeMode_) {
        case ThemeMode::Light:
            return false;
        case ThemeMode::Dark:
            return true;
        case ThemeMode::System:
            break;
    }
    return systemTheme_.dark();
}

void PowerApp::setThemeMode(ThemeMode mode) {
    if (mode != themeMode_) {
        themeMode_ = mode;
        emit themeModeChanged();
    }
    // Checked apart from the mode: going from System to Dark while the system is dark changes the
    // mode but sends no darkChanged.
    if (dark() != dark_) {
        dark_ = dark();
        emit darkChanged();
    }
}

void PowerApp::setDisplayName(const QString& name) {
    if (name != displayName_) {
        displayName_ = name;
        emit displayNameChanged();
    }
}

void PowerApp::setAvatarColor(int index) {
    // Clamped before the comparison, so -3 with colour 0 already set sends no signal.
    index = clampAvatarColor(index);
    if (index != avatarColor_) {
        avatarColor_ = index;
        emit avatarColorChanged();
    }
}

void PowerApp::requestManualUpdateCheck() {
    // A counter and not a flag, so that each request is a new value, even when two follow each
    // other.
    ++manualUpdateCheckSignal_;
    emit manualUpdateCheckSignalChanged();
}

int PowerApp::clampAvatarColor(int index) {
    return std::clamp(index, 0, kAvatarColors - 1);
}

// Clamping keeps the array access in range for any index QML passes.
QColor PowerApp::avatarPaletteColor(int index) const {
    return QColor::fromRgb(kAvatarPalette[static_cast<std::size_t>(clampAvatarColor(index))]);
}

}  // namespace tessaran::desktop
