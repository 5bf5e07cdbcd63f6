// The pairing page's QR code view: dark modules in #12151A on white, filling its square.
#include "app/desktop/qr_code_view.hpp"
#include "app/core/qr_code.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tessaran::test {
namespace {

// Calls paint() directly, without a window. The image is as large as the tests make the view, so
// item and pixel coordinates agree.
QImage painted(desktop::QrCodeView& view) {
    QImage image(270, 270, QImage::Format_RGB32);
    image.fill(Qt::white);  // the item's fill colour
    QPainter painter(&image);
    view.paint(&painter);
    return image;
}

TEST(QrCodeView, DrawsEveryModuleOfTheTextsCode) {
    const QString text =
        QStringLiteral("TESSARAN2:{\"name\":\"Büro-PC\",\"agentIp\":\"10.0.0.2\"}");
    desktop::QrCodeView view;
    view.setSize(QSizeF(270, 270));
    view.setText(text);
    // Encoded apart from the view, from the text's UTF-8 bytes. The ü takes two of them, so a view
    // that converted the text differently would show other modules.
    const auto code = qr::encodeText(text.toStdString());
    ASSERT_EQ(view.modules(), code.size());
    const QImage image = painted(view);
    // Need not be whole: 25 modules would give 10.8 pixels each, and module 1, from 10.8 to 21.6,
    // would be read at pixel 16. Centres keep clear of edges that fall inside a pixel.
    const double step = 270.0 / code.size();
    for (int y = 0; y < code.size(); ++y) {
        for (int x = 0; x < code.size(); ++x) {
            const QColor centre = image.pixelColor(int((x + 0.5) * step), int((y + 0.5) * step));
            const QColor expected = code.dark(x, y) ? QColor(0x12, 0x15, 0x1A) : QColor(Qt::white);
            ASSERT_EQ(centre, expected) << x << "," << y;
        }
    }
    // The finder pattern reaches the corner of the square.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0x12, 0x15, 0x1A));
    EXPECT_EQ(image.pixelColor(269, 0), QColor(0x12, 0x15, 0x1A));
}

TEST(QrCodeView, WithoutTextItStaysWhite) {
    desktop::QrCodeView view;
    view.setSize(QSizeF(270, 270));
    // A code is set first, so that the test covers clearing it and not just the initial state.
    view.setText("x");
    view.setText("");
    EXPECT_EQ(view.modules(), 0);
    const QImage image = painted(view);
    // Even the smallest QR code, with 21 modules, would have modules almost 13 pixels wide, so
    // samples 9 pixels apart would hit each one.
    for (int y = 0; y < 270; y += 9) {
        for (int x = 0; x < 270; x += 9) {
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white));
        }
    }
}

}  // namespace
}  // namespace tessaran::test
