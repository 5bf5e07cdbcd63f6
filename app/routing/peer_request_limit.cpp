#include "app/routing/peer_request_limit.hpp"

namespace tessaran::agent {
namespace {

void dropOldTimes(std::deque<std::int64_t>& times, std::int64_t now) {
    while (!times.empty() && now - times.front() > 59) {
        times.pop_front();
    }
}

}  // namespace

// Peers without recent requests are forgotten once a second rather than on every request; only
// the asking peer's own times decide its answer.
void PeerRequestLimit::prunePeers(std::int64_t now) {
    if (now == lastPeerSweep_) {
        return;
    }
    lastPeerSweep_ = now;
    for (auto it = requestTimes_.begin(); it != requestTimes_.end();) {
        dropOldTimes(it->second, now);
        it = it->second.empty() ? requestTimes_.erase(it) : std::next(it);
    }
}

bool PeerRequestLimit::allowRequest(const std::string& peer, std::int64_t now) {
    prunePeers(now);
    auto& times = requestTimes_[peer];
    dropOldTimes(times, now);
    if (times.size() > kRequestsPerMinute - 1) {
        return false;
    }
    times.push_back(now);
    return true;
}

}  // namespace tessaran::agent
