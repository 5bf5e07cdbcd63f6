#pragma once

#include "app/desktop/shell/preferences.hpp"
#include "app/desktop/shell/system_theme.hpp"
#include "app/desktop/shell/theme_mode.hpp"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

class QQmlEngine;
class QJSEngine;

namespace tessaran::desktop {

// The window's app-wide values, one object for the whole process, shown to QML as the singleton
// PowerApp: the theme choice and the brightness it gives, the sidebar's display name and avatar
// colour, and the manual update check counter.
class PowerApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString themeMode READ themeModeText WRITE setThemeModeText NOTIFY themeModeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(int avatarColor READ avatarColor NOTIFY avatarColorChanged)
    Q_PROPERTY(int manualUpdateCheckSignal READ manualUpdateCheckSignal NOTIFY
                   manualUpdateCheckSignalChanged)

public:
    static constexpr int kAvatarColors = 8;

    PowerApp(Preferences& preferences, SystemTheme& systemTheme, QObject* parent = nullptr);
    ~PowerApp() override;

    // The instance the window made; QML never makes one of its own.
    static PowerApp* create(QQmlEngine* engine, QJSEngine* script);
    static PowerApp* instance();

    // The stored theme choice ("appearanceMode"), read once before the window opens.
    void loadThemePreference();
    // Switches the whole window at once, then stores the choice.
    void saveThemePreference(ThemeMode mode);

    ThemeMode themeMode() const { return themeMode_; }
    QString themeModeText() const;
    // From QML: the name as _themeModeFromName reads it.
    void setThemeModeText(const QString& name);
    bool dark() const;

    QString displayName() const { return displayName_; }
    void setDisplayName(const QString& name);
    int avatarColor() const { return avatarColor_; }
    // Clamped to the palette.
    void setAvatarColor(int index);

    int manualUpdateCheckSignal() const { return manualUpdateCheckSignal_; }
    Q_INVOKABLE void requestManualUpdateCheck();

    Q_INVOKABLE QColor avatarPaletteColor(int index) const;
    static int clampAvatarColor(int index);

    Preferences& preferences() { return preferences_; }

signals:
    void themeModeChanged();
    void darkChanged();
    void displayNameChanged();
    void avatarColorChanged();
    void manualUpdateCheckSignalChanged();

private:
    void setThemeMode(ThemeMode mode);

    Preferences& preferences_;
    SystemTheme& systemTheme_;
    ThemeMode themeMode_ = ThemeMode::System;
    bool dark_ = false;
    QString displayName_ = QStringLiteral("quillarno");
    int avatarColor_ = 0;
    int manualUpdateCheckSignal_ = 0;
};

}  // namespace tessaran::desktop
