#pragma once

#include <QObject>

#include <memory>

namespace tessaran::desktop {

// Whether the operating system asks applications for a dark appearance, kept current while the
// window runs. Light when the system does not say.
class SystemTheme : public QObject {
    Q_OBJECT
public:
    explicit SystemTheme(QObject* parent = nullptr) : QObject(parent) {}

    bool dark() const { return dark_; }

signals:
    void darkChanged();

protected:
    void setDark(bool dark) {
        if (dark != dark_) {
            dark_ = dark;
            emit darkChanged();
        }
    }

private:
    bool dark_ = false;
};

// Linux: the desktop portal's org.freedesktop.appearance color-scheme. Windows: the user's
// AppsUseLightTheme value.
std::unique_ptr<SystemTheme> makeSystemTheme();

}  // namespace tessaran::desktop
