/*
 * Turns a text into a grid of QR modules when the text changes, and paints that stored grid on
 * each repaint without encoding again. A size of 0 means there is no code, and only the white
 * background is drawn.
 */
#include "app/desktop/qr_code_item.hpp"

#include "app/core/qr_code.hpp"

#include <QPainter>

#include <cmath>
#include <stdexcept>

namespace tessaran::desktop {

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    // The old grid goes first, so an empty or too long text leaves size 0 and no modules, never
    // the previous code.
    size_ = 0;
    dark_.clear();
    if (!text_.isEmpty()) {
        try {
            const auto code = qr::encodeText(text_.toStdString());
            size_ = code.size();
            // Stored row by row: module (x, y) is at y * size + x, the index that paint reads.
            dark_.reserve(static_cast<std::size_t>(size_ * size_));
            for (int y = 0; y < size_; ++y) {
                for (int x = 0; x < size_; ++x) {
                    dark_.push_back(code.dark(x, y));
                }
            }
        } catch (const std::length_error&) {
            // Too long for any QR code: nothing is drawn.
        }
    }
    emit textChanged();
    update();
}

void QrCodeItem::paint(QPainter* painter) {
    painter->fillRect(boundingRect(), Qt::white);
    if (size_ == 0) {
        return;
    }
    // Whole device pixels per module keep the code sharp for a camera; the rest is margin.
    const double side = std::min(width(), height());
    // With 25 modules in a side of 210, 8.4 is rounded down to 8 pixels each, 200 in all, and the
    // offset is 5. The minimum of 1 keeps modules from shrinking to nothing.
    const double module = std::max(1.0, std::floor(side / size_));
    const double offset = std::floor((side - module * size_) / 2);
    for (int y = 0; y < size_; ++y) {
        for (int x = 0; x < size_; ++x) {
            if (dark_[static_cast<std::size_t>(y * size_ + x)]) {
                painter->fillRect(QRectF(offset + x * module, offset + y * module, module, module),
                                  Qt::black);
            }
        }
    }
}

}  // namespace tessaran::desktop
