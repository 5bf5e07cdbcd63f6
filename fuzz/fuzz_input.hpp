#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaran::fuzz {

// The separator between the parts of one input, as written in the seed files.
inline constexpr std::string_view kPartSeparator = "\n~~~\n";

// One fuzz input read as a flag byte followed by parts separated by kPartSeparator; a part that
// is not there reads as empty text. The seeds stay readable text and the dictionaries name the
// separator, so the fuzzer keeps the parts apart.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    // The next byte, 0 when none is left.
    std::uint8_t byte();
    // The text up to the next separator (or to the end).
    std::string part();
    // Whatever is left, separators included.
    std::string rest();
    bool empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

}  // namespace tessaran::fuzz
