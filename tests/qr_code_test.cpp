// The QR encoder shared by the terminal controller and the window.
#include "app/core/qr_code.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tessaran {
namespace {

// The 7 × 7 finder pattern: a dark ring, a light ring, a dark 3 × 3 centre.
bool finderAt(const qr::QrCode& code, int left, int top) {
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
            const bool centre = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            if (code.dark(left + x, top + y) != (ring || centre)) {
                return false;
            }
        }
    }
    return true;
}

TEST(QrCode, EncodesWithFinderPatternsInTheThreeCorners) {
    // Version 1 holds 14 bytes at level M; one byte more needs version 2.
    for (const auto& [text, size] : std::vector<std::pair<std::string, int>>{
             {"TESSARAN2:{}ab", 21}, {"TESSARAN2:{}abc", 25}}) {
        const auto code = qr::encodeText(text);
        ASSERT_EQ(code.size(), size) << text;
        EXPECT_TRUE(finderAt(code, 0, 0));
        EXPECT_TRUE(finderAt(code, size - 7, 0));
        EXPECT_TRUE(finderAt(code, 0, size - 7));
        EXPECT_FALSE(finderAt(code, size - 7, size - 7));
    }
}

TEST(QrCode, OutsideTheSquareIsLight) {
    const auto code = qr::encodeText("x");
    EXPECT_TRUE(code.dark(0, 0));
    EXPECT_FALSE(code.dark(-1, 0));
    EXPECT_FALSE(code.dark(0, -1));
    EXPECT_FALSE(code.dark(code.size(), 0));
    EXPECT_FALSE(code.dark(0, code.size()));
}

TEST(QrCode, TextTooLongForAnyVersionIsRefused) {
    EXPECT_THROW(qr::encodeText(std::string(3000, 'a')), std::length_error);
}

}  // namespace
}  // namespace tessaran
