#pragma once

#include "app/core/qr_code.hpp"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>
#include <QString>

#include <optional>

namespace tessaran::desktop {

// A QR code (error correction M) of `text`, its square dark modules (#12151A unless set) on white,
// filling the item's square; white when the text is empty or does not fit in any QR code. The
// pairing page and the authenticator set-up both draw with it.
class QrCodeView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Modules per side; 0 without a code.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)
    Q_PROPERTY(QColor moduleColor READ moduleColor WRITE setModuleColor NOTIFY moduleColorChanged)

public:
    explicit QrCodeView(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    int modules() const { return code_ ? code_->size() : 0; }
    QColor moduleColor() const { return moduleColor_; }
    void setModuleColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void moduleColorChanged();

private:
    QString text_;
    std::optional<qr::QrCode> code_;
    QColor moduleColor_{0x12, 0x15, 0x1A};
};

}  // namespace tessaran::desktop
