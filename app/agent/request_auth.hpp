#pragma once

#include "app/core/http/http_message.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tessaran::agent {

inline constexpr std::int64_t kClockToleranceSeconds = 60;
inline constexpr std::int64_t kNonceMemorySeconds = 120;
inline constexpr std::size_t kRequestsPerMinute = 120;

// The route of a request path: the path with its first "/" removed.
std::string routeOf(std::string_view path);
std::string_view routeView(std::string_view path);

// Per-peer rate limit and the signature, freshness and replay checks of signed requests. One per
// process; its tables live only in memory.
class RequestAuthenticator {
public:
    enum class Verdict { Authorised, RateLimited, Refused };

    // Records the request and yields true while the peer has made fewer than 120 accepted
    // requests within the last 60 seconds.
    bool allowRequest(const std::string& peer, std::int64_t now);

    Verdict check(const http::Request& request, std::string_view secret, std::int64_t now);
    // The same, with whether the request's route is a known signed route already decided.
    Verdict check(const http::Request& request, std::string_view secret, std::int64_t now,
                  bool knownRoute);

    std::size_t rememberedNonces() const { return usedNonces_.size(); }

private:
    void pruneNonces(std::int64_t now);
    void prunePeers(std::int64_t now);

    // Nonces in the order they were accepted, which is also the order of their expiry.
    std::deque<std::pair<std::int64_t, std::string>> nonceExpiry_;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_set<std::string, TextHash, std::equal_to<>> usedNonces_;
    std::unordered_map<std::string, std::deque<std::int64_t>> requestTimes_;
    std::int64_t lastPeerSweep_ = 0;
};

}  // namespace tessaran::agent
