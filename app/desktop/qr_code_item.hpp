#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQuickPaintedItem>
#include <QString>

#include <optional>
#include <vector>

namespace tessaran::desktop {

// A QR code of a text, drawn black on white to fill the item (without a quiet zone: the frame
// around it gives that). Shown to QML as QrCodeItem.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    void paint(QPainter* painter) override;

signals:
    void textChanged();

private:
    QString text_;
    int size_ = 0;
    std::vector<bool> dark_;
};

}  // namespace tessaran::desktop
