// The QR code view: dark modules (#12151A unless set) on white, filling its square.
#include "app/desktop/components/qr_code_view.hpp"
#include "app/core/qr_code.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace tessaran::test {
namespace {

// Renders the view into an off-screen image through its own paint call and checks pixels, with no
// window or scene involved. The expected pattern comes from encoding the same text separately with
// the core encoder, so the view's module count, scaling and colours are all compared with it. The
// image starts out white, so a test sees only what the view draws over that.
QImage painted(desktop::QrCodeView& view, int side = 270) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);  // the item's fill colour
    QPainter painter(&image);
    view.paint(&painter);
    return image;
}

// The pairing page's code at 270 in the default colour; the authenticator set-up's at 190 in black.
TEST(QrCodeView, DrawsEveryModuleOfTheTextsCode) {
    struct Case {
        QString text;
        int side;
        // Left empty to test the view's default colour; the setter is then not called at all.
        std::optional<QColor> color;
        QColor expected;
    };
    const Case cases[] = {
        {QStringLiteral("TESSARAN2:{\"name\":\"Büro-PC\",\"agentIp\":\"10.0.0.2\"}"), 270,
         std::nullopt, QColor(0x12, 0x15, 0x1A)},
        {QStringLiteral("otpauth://totp/quillarno:ada%40example.com?secret=JBFHX9CSUMMI2IFV&"
                        "issuer=quillarno"),
         190, QColor(Qt::black), QColor(Qt::black)},
    };
    for (const auto& c : cases) {
        desktop::QrCodeView view;
        view.setSize(QSizeF(c.side, c.side));
        if (c.color) {
            view.setModuleColor(*c.color);
        }
        view.setText(c.text);
        // toStdString gives UTF-8, so the "ü" in the first text also checks that the view encodes
        // the same bytes.
        const auto code = qr::encodeText(c.text.toStdString());
        ASSERT_EQ(view.modules(), code.size());
        const QImage image = painted(view, c.side);
        // Can be fractional, so only module centres are sampled, away from edges that fall inside
        // a pixel. With 45 modules at 270 the step would be 6, and module 0 would be read at pixel
        // 3.
        const double step = double(c.side) / code.size();
        for (int y = 0; y < code.size(); ++y) {
            for (int x = 0; x < code.size(); ++x) {
                const QColor centre =
                    image.pixelColor(int((x + 0.5) * step), int((y + 0.5) * step));
                const QColor expected = code.dark(x, y) ? c.expected : QColor(Qt::white);
                ASSERT_EQ(centre, expected) << c.side << ": " << x << "," << y;
            }
        }
        // The finder pattern reaches the corners of the square.
        EXPECT_EQ(image.pixelColor(0, 0), c.expected);
        EXPECT_EQ(image.pixelColor(c.side - 1, 0), c.expected);
    }
}

TEST(QrCodeView, WithoutTextItStaysWhite) {
    desktop::QrCodeView view;
    view.setSize(QSizeF(270, 270));
    // A code is set first, so that the empty text has something to clear.
    view.setText("x");
    view.setText("");
    EXPECT_EQ(view.modules(), 0);
    const QImage image = painted(view);
    // Every ninth pixel each way gives 900 samples.
    for (int y = 0; y < 270; y += 9) {
        for (int x = 0; x < 270; x += 9) {
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white));
        }
    }
}

}  // namespace
}  // namespace tessaran::test
