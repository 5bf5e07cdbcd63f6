#pragma once

#include <cstdint>
#include <string>

namespace tessaran::updates {

// "50.0 MB" from 1 MiB up (one decimal), else whole kibibytes such as "2 KB"; halves round up.
std::string formatUpdateSize(std::uint64_t bytes);

}  // namespace tessaran::updates
