/*
 * Opens a QSettings store, at the user's native location or on a given INI file, and reads or
 * writes one value per call under the key exactly as passed.
 */
#include "app/desktop/shell/preferences.hpp"

namespace tessaran::desktop {

Preferences::Preferences()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("quillarno"),
                                            QStringLiteral("quillarno"))) {}

Preferences::Preferences(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

std::optional<QString> Preferences::text(const char* key) const {
    const QVariant value = settings_->value(QLatin1String(key));
    // QSettings answers an absent key with an invalid QVariant, which toString would turn into
    // empty text; the check keeps absent and empty apart.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<int> Preferences::integer(const char* key) const {
    const QVariant value = settings_->value(QLatin1String(key));
    bool ok = false;
    // Text is parsed too, as an INI file holds its numbers that way: "7" gives 7, "blue" clears
    // ok.
    const int number = value.toInt(&ok);
    if (!value.isValid() || !ok) {
        return std::nullopt;
    }
    return number;
}

void Preferences::setText(const char* key, const QString& value) {
    settings_->setValue(QLatin1String(key), value);
}

void Preferences::setInteger(const char* key, int value) {
    settings_->setValue(QLatin1String(key), value);
}

}  // namespace tessaran::desktop
