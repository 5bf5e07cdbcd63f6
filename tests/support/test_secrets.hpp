#pragma once

#include <string>

namespace tessaran::test {

// A phone's pairing secret as the agent keeps it: 32 bytes in hex.
inline const std::string kPairingSecret =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The PC's account secret of the account and browser pairing tests.
inline constexpr const char* kAccountSecret =
    "3f2a9c0d5e7b4a1c8d6e0f2b3a4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e";

}  // namespace tessaran::test
