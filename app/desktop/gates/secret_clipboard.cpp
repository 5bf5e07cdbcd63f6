/*
 * Puts a secret on the clipboard and takes it off again after kClearAfter or when the object is
 * destroyed, whichever comes first, unless the clipboard holds other text by then.
 */
#include "app/desktop/gates/secret_clipboard.hpp"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace tessaran::desktop {

SecretClipboard::SecretClipboard(QObject* parent)
    : SecretClipboard(
          [this](std::chrono::milliseconds delay, std::function<void()> action) {
              // The timer has this object as its context, so a pending action is dropped when the
              // object is destroyed.
              QTimer::singleShot(delay, this, std::move(action));
          },
          parent) {}

SecretClipboard::SecretClipboard(Schedule schedule, QObject* parent)
    : QObject(parent), schedule_(std::move(schedule)) {}

// A secret copied just before the window closed would otherwise outlive it.
SecretClipboard::~SecretClipboard() {
    clearIfStillThere();
}

void SecretClipboard::copy(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return;
    }
    // setMimeData() takes ownership, hence release().
    clipboard->setMimeData(secretClipboardData(text, platform::secretClipboardMarks()).release());
    secret_ = text;
    // Only the last copy's time counts.
    const auto copy = ++copies_;
    schedule_(kClearAfter, [this, copy] {
        // After a second copy copies_ is 2, so the first timer finds 1 != 2 and does nothing, and
        // the second secret keeps its full time.
        if (copy == copies_) {
            clearIfStillThere();
        }
    });
}

void SecretClipboard::clearIfStillThere() {
    // Without this test an empty secret_ would match a clipboard that holds no text, such as an
    // image, and clear it.
    if (secret_.isEmpty()) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard != nullptr && clipboard->text() == secret_) {
        clipboard->clear();
    }
    secret_.clear();
}

std::unique_ptr<QMimeData> secretClipboardData(const QString& text,
                                               const std::vector<platform::ClipboardMark>& marks) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    for (const auto& mark : marks) {
        // Qt's way of naming a native Windows clipboard format, here with the mark's format as the
        // value.
        data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"%1\"")
                          .arg(QLatin1StringView(mark.format.data(), mark.format.size())),
                      QByteArray(mark.bytes.data(), static_cast<qsizetype>(mark.bytes.size())));
    }
    return data;
}

}  // namespace tessaran::desktop
