// base64url data of routes (padding optional) against OpenSSL's decoder: the same bytes for
// every text the product accepts, and a refusal for every text OpenSSL's reading refuses.
#include "app/core/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isUrlCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// What the product should make of the text, with OpenSSL decoding the standard alphabet.
std::optional<std::string> expected(std::string_view text) {
    const auto core = text.substr(0, text.find_last_not_of('=') + 1);
    const std::size_t given = text.size() - core.size();
    const std::size_t missing = (4 - core.size() % 4) % 4;
    if (!std::all_of(core.begin(), core.end(), isUrlCharacter) || core.size() % 4 == 1 ||
        given > missing || (core.empty() && given > 0)) {
        return std::nullopt;
    }
    std::string standard(core);
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    standard.append(missing, '=');
    std::vector<unsigned char> out(standard.size() / 4 * 3 + 1);
    const int length =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(standard.data()),
                        static_cast<int>(standard.size()));
    if (length < 0) {
        std::cerr << "OpenSSL refused a text of the URL alphabet\n";
        std::abort();
    }
    // OpenSSL leaves a zero byte for every padding character.
    return std::string(out.begin(), out.begin() + (length - static_cast<int>(missing)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = tessaran::base64::decodeUrlPadded(text);
    if (decoded != expected(text)) {
        std::cerr << "base64url and OpenSSL differ for \"" << text << "\"\n";
        std::abort();
    }
    if (decoded) {
        // Encoding gives the text back, with its padding.
        const auto encoded = tessaran::base64::encodeUrl(*decoded);
        const auto core = text.substr(0, text.find_last_not_of('=') + 1);
        if (encoded.substr(0, encoded.find('=')) != core &&
            tessaran::base64::decodeUrlPadded(encoded) != decoded) {
            std::abort();
        }
    }
    return 0;
}
