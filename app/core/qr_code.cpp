/*
 * Encodes text with qrcodegen and copies the modules into a QrCode, so callers need no qrcodegen
 * types.
 */
#include "app/core/qr_code.hpp"

#include <qrcodegen.hpp>

#include <string>

namespace tessaran::qr {

QrCode encodeText(std::string_view text) {
    const auto code =
        qrcodegen::QrCode::encodeText(std::string(text).c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
    const int size = code.getSize();
    std::vector<bool> dark(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Row-major, the same index formula as QrCode::dark(): in a 21-module code, x 2, y 1
            // is entry 23.
            dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                 static_cast<std::size_t>(x)] = code.getModule(x, y);
        }
    }
    return QrCode(size, std::move(dark));
}

}  // namespace tessaran::qr
