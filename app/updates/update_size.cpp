#include "app/updates/update_size.hpp"

namespace tessaran::updates {

std::string formatUpdateSize(std::uint64_t bytes) {
    constexpr std::uint64_t kKib = 1024;
    constexpr std::uint64_t kMib = 1024 * 1024;
    if (bytes < kMib) {
        return std::to_string((bytes + kKib / 2) / kKib) + " KB";
    }
    // In tenths, rounded, without multiplying the whole count (no overflow near the top).
    const std::uint64_t tenths = bytes / kMib * 10 + (bytes % kMib * 10 + kMib / 2) / kMib;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

}  // namespace tessaran::updates
