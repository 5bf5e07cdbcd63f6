#pragma once

#include <string>
#include <string_view>

namespace tessaran::platform {

// The value of this process's environment variable as UTF-8; empty when it is unset.
std::string environmentVariable(std::string_view name);

}  // namespace tessaran::platform
