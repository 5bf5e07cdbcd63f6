#pragma once

#include <cstddef>
#include <string_view>

namespace tessaran::agent {

// The unsigned pairing paths of the local API, and the largest body any of them accepts.
inline constexpr std::string_view kPairingRequestPath = "/v1/pairing/request";
inline constexpr std::string_view kPairingStatusPath = "/v1/pairing/status";
inline constexpr std::string_view kBrowserPairingPath = "/v1/browser-pairing";
inline constexpr std::size_t kPairingBodyLimit = 8192;

}  // namespace tessaran::agent
