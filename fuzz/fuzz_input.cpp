/*
 * Reads consume one shared view from the front, so the order of calls decides which bytes each one
 * gets.
 */
#include "fuzz/fuzz_input.hpp"

namespace tessaran::fuzz {

std::uint8_t FuzzInput::byte() {
    if (rest_.empty()) {
        return 0;
    }
    const auto value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
}

std::string FuzzInput::part() {
    const auto at = rest_.find(kPartSeparator);
    std::string text(rest_.substr(0, at));
    // With no separator found, npos + 5 would wrap to 4, so the whole view is dropped instead.
    rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + kPartSeparator.size());
    return text;
}

std::string FuzzInput::rest() {
    std::string text(rest_);
    rest_ = {};
    return text;
}

}  // namespace tessaran::fuzz
