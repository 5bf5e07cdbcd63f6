#include "tools/tessaran_remote/terminal_qr.hpp"

#include "app/core/qr_code.hpp"

namespace tessaran::remote {

QrDrawing drawQrCode(std::string_view text, bool drawDark) {
    const auto code = qr::encodeText(text);
    const int size = code.size();
    const int full = size + 2 * kQuietZone;
    // Inside the quiet zone but outside the code counts as light; below the last row nothing is
    // drawn.
    const auto drawn = [&](int x, int y) {
        if (y >= full) {
            return false;
        }
        return code.dark(x - kQuietZone, y - kQuietZone) == drawDark;
    };
    QrDrawing drawing;
    drawing.modules = size;
    for (int y = 0; y < full; y += 2) {
        for (int x = 0; x < full; ++x) {
            const bool top = drawn(x, y);
            const bool bottom = drawn(x, y + 1);
            drawing.text += top && bottom ? "█" : top ? "▀" : bottom ? "▄" : " ";
        }
        drawing.text += '\n';
    }
    return drawing;
}

}  // namespace tessaran::remote
