#pragma once

#include <string_view>

namespace tessaran::actions {

// Whether a text is a web link that may be opened on the PC: 1 to 1500 characters (UTF-16 code
// units), no white space, control characters or any of " < > ^ ` { } | \, a URI with the scheme
// http or https (any case), a host and no user information. The URI is read as leniently as
// browsers read links: "[" and "]" outside the host and a "#" inside the fragment are accepted.
bool isSafeWebUrl(std::string_view text);

}  // namespace tessaran::actions
