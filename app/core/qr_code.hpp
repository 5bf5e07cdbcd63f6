#pragma once

#include <string_view>
#include <vector>

namespace tessaran::qr {

// A QR code as its square of modules; the quiet zone around it is not included.
class QrCode {
public:
    QrCode(int size, std::vector<bool> dark) : size_(size), dark_(std::move(dark)) {}

    int size() const { return size_; }
    // True for a dark module; everything outside the square counts as light.
    bool dark(int x, int y) const {
        return x >= 0 && y >= 0 && x < size_ && y < size_ &&
               dark_[static_cast<std::size_t>(y) * static_cast<std::size_t>(size_) +
                     static_cast<std::size_t>(x)];
    }

private:
    int size_;
    std::vector<bool> dark_;
};

// The text (UTF-8) as a QR code with error correction level M. Throws std::length_error when the
// text does not fit in any QR code.
QrCode encodeText(std::string_view text);

}  // namespace tessaran::qr
