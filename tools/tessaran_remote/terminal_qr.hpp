#pragma once

#include <string>
#include <string_view>

namespace tessaran::remote {

inline constexpr int kQuietZone = 4;

struct QrDrawing {
    // Lines joined with "\n", each ending with one.
    std::string text;
    int modules = 0;  // the code's own width and height, quiet zone not counted
};

// The text as a QR code (error correction level M) drawn with the half blocks "▀", "▄", "█" and
// spaces, two module rows per line, inside a quiet zone of four modules. By default the light
// modules are drawn, which reads right on a terminal with light text on a dark background;
// drawDark draws the dark ones instead, for dark text on a light background.
QrDrawing drawQrCode(std::string_view text, bool drawDark = false);

}  // namespace tessaran::remote
