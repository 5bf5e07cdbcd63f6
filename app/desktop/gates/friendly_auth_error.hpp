#pragma once

#include <string>
#include <string_view>

namespace tessaran::desktop {

// The sentence the sign-in pages show for a Firebase Authentication error code. An address
// without an account and a wrong password read the same, so the page never tells whether an
// address has an account.
std::string friendlyAuthError(std::string_view code);

}  // namespace tessaran::desktop
