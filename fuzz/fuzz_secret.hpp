#pragma once

#include <cstdint>
#include <string>

namespace tessaran::fuzz {

// The pairing secret every target uses, and the agent's clock while it runs.
inline const std::string kSecret =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
inline constexpr std::int64_t kNow = 1'800'000'000;

}  // namespace tessaran::fuzz
