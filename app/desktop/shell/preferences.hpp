#pragma once

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

namespace tessaran::desktop {

// The per-user preferences store of the window (appearance and the profile cache): the
// system's native store for the application, or an INI file for tests.
class Preferences {
public:
    static constexpr const char* kDisplayName = "profile.displayName";
    static constexpr const char* kAvatarColor = "profile.avatarColor";
    static constexpr const char* kAppearanceMode = "appearanceMode";

    Preferences();
    explicit Preferences(const QString& iniFile);

    // Nothing when the key is absent.
    std::optional<QString> text(const char* key) const;
    // Nothing when the key is absent or does not hold a whole number.
    std::optional<int> integer(const char* key) const;
    void setText(const char* key, const QString& value);
    void setInteger(const char* key, int value);

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace tessaran::desktop
