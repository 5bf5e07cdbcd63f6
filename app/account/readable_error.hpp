#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tessaran::account {

// The sentence every account page shows for a failure of the account client: the service's own
// message, or a sentence for a failed connection, TLS handshake, HTTP exchange or time-out, or a
// general one for anything else. The host named for a failed connection is the base URL's.
std::string readable(const std::exception_ptr& error, std::string_view serviceBaseUrl);

// The same for the service base URL this module was built with.
std::string readable(const std::exception_ptr& error);

}  // namespace tessaran::account
