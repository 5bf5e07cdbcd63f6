#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

namespace tessaran::agent {

inline constexpr std::size_t kRequestsPerMinute = 120;

// Requests per peer address within the last minute, shared by the signed routes and the
// unsigned pairing paths. One per process; its table lives only in memory.
class PeerRequestLimit {
public:
    // Records the request and yields true while the peer has made fewer than 120 accepted
    // requests within the last 60 seconds.
    bool allowRequest(const std::string& peer, std::int64_t now);

private:
    void prunePeers(std::int64_t now);

    std::unordered_map<std::string, std::deque<std::int64_t>> requestTimes_;
    std::int64_t lastPeerSweep_ = 0;
};

}  // namespace tessaran::agent
