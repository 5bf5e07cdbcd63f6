#pragma once

#include "app/core/crypto.hpp"

#include <string>
#include <string_view>

namespace tessaran::account {

// The PC's identity towards the relay and account service: lowercase hex SHA-256 of the pairing
// secret's text. The service knows the agent only by this id, never by its secret.
inline std::string relayIdFor(std::string_view secret) {
    return crypto::toHex(crypto::sha256(secret));
}

}  // namespace tessaran::account
