#pragma once

#include "app/platform/clipboard_marks.hpp"

#include <QtQml/qqmlregistration.h>
#include <QMimeData>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tessaran::desktop {

// Puts a secret (the authenticator's setup key, the recovery codes) on the clipboard for a short
// time only, shown to QML as the singleton SecretClipboard. 45 seconds after the last copy, and
// when the window ends, the clipboard is cleared if it still holds that text; a text copied since
// stays. Where the system keeps a clipboard history, the copy is marked to stay out of it.
class SecretClipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Runs the action once after the delay, unless this object is gone by then.
    using Schedule =
        std::function<void(std::chrono::milliseconds delay, std::function<void()> action)>;

    static constexpr std::chrono::seconds kClearAfter{45};

    // With a timer of its own; QML makes it this way.
    explicit SecretClipboard(QObject* parent = nullptr);
    explicit SecretClipboard(Schedule schedule, QObject* parent = nullptr);
    ~SecretClipboard() override;

    Q_INVOKABLE void copy(const QString& text);

private:
    void clearIfStillThere();

    Schedule schedule_;
    QString secret_;
    unsigned long long copies_ = 0;
};

// The clipboard data of a secret: the text, and each mark as the custom format that Qt hands to
// the system under the mark's own name.
std::unique_ptr<QMimeData> secretClipboardData(const QString& text,
                                               const std::vector<platform::ClipboardMark>& marks);

}  // namespace tessaran::desktop
