#pragma once

#include "app/core/qr_code.hpp"

#include <QtQml/qqmlregistration.h>
#include <QQuickPaintedItem>
#include <QString>

#include <optional>

namespace tessaran::desktop {

// A QR code (error correction M) of `text`, its square dark modules in #12151A on white, filling
// the item's square; white when the text is empty or does not fit in any QR code.
class QrCodeView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Modules per side; 0 without a code.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit QrCodeView(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    int modules() const { return code_ ? code_->size() : 0; }

    void paint(QPainter* painter) override;

signals:
    void textChanged();

private:
    QString text_;
    std::optional<qr::QrCode> code_;
};

}  // namespace tessaran::desktop
