/*
 * Encodes the text once, when it changes, and keeps the result, so a repaint only has to draw the
 * stored modules as rectangles over the white fill.
 */
#include "app/desktop/components/qr_code_view.hpp"

#include <QPainter>

#include <cmath>
#include <stdexcept>

namespace tessaran::desktop {

QrCodeView::QrCodeView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
    setFillColor(Qt::white);
}

void QrCodeView::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    // Dropped first, so that a failed encoding cannot leave the previous text's code on show.
    code_.reset();
    if (!text_.isEmpty()) {
        try {
            code_ = qr::encodeText(text_.toStdString());
        } catch (const std::length_error&) {
            // Too long for any QR code: the view stays white.
        }
    }
    // Emitted after encoding because it also announces `modules`, which reads code_.
    emit textChanged();
    update();
}

void QrCodeView::setModuleColor(const QColor& color) {
    if (color == moduleColor_) {
        return;
    }
    moduleColor_ = color;
    emit moduleColorChanged();
    update();
}

void QrCodeView::paint(QPainter* painter) {
    if (!code_) {
        return;
    }
    const int n = code_->size();
    const double side = std::min(width(), height());
    // With 21 modules in 100 pixels a step is about 4.76, so edges fall at 0, 5, 10, 14 and module
    // widths vary by a pixel.
    const double step = side / n;
    // Module edges on whole pixels, so neighbouring modules meet without seams.
    auto edge = [&](int i) { return static_cast<int>(std::lround(i * step)); };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            if (code_->dark(x, y)) {
                // A QRect made from two points includes both, hence the -1: edges 5 and 10 fill
                // pixels 5 to 9.
                painter->fillRect(
                    QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)),
                    moduleColor_);
            }
        }
    }
}

}  // namespace tessaran::desktop
