#pragma once

#include "app/core/http/http_message.hpp"
#include "app/routing/peer_request_limit.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tessaran::agent {

inline constexpr std::int64_t kClockToleranceSeconds = 60;
inline constexpr std::int64_t kNonceMemorySeconds = 120;

// The route of a request path: the path with its first "/" removed.
std::string routeOf(std::string_view path);
std::string_view routeView(std::string_view path);

// The signature, freshness and replay checks of signed requests, after the per-peer rate limit.
// One per process; its tables live only in memory.
class RequestAuthenticator : public PeerRequestLimit {
public:
    enum class Verdict { Authorised, RateLimited, Refused };

    Verdict check(const http::Request& request, std::string_view secret, std::int64_t now);
    // The same, with whether the request's route is a known signed route already decided.
    Verdict check(const http::Request& request, std::string_view secret, std::int64_t now,
                  bool knownRoute);

    std::size_t rememberedNonces() const { return usedNonces_.size(); }

private:
    void pruneNonces(std::int64_t now);

    // Nonces in the order they were accepted, which is also the order of their expiry.
    std::deque<std::pair<std::int64_t, std::string>> nonceExpiry_;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_set<std::string, TextHash, std::equal_to<>> usedNonces_;
};

}  // namespace tessaran::agent
