/*
 * Decides whether a signed request may proceed: the peer's rate limit comes first, then route,
 * timestamp, nonce, signature and header counts are judged together. An accepted nonce enters both
 * a set, for lookup, and a queue, for expiry, and the two must change together. Refused requests
 * leave no nonce behind.
 */
#include "app/agent/request_auth.hpp"

#include "app/agent/known_routes.hpp"
#include "app/core/crypto.hpp"
#include "app/core/request_signing.hpp"

namespace tessaran::agent {
namespace {

// Exactly 24 lowercase hex digits; uppercase is refused. The fixed length also bounds what each
// remembered nonce costs.
bool isNonce(std::string_view nonce) {
    if (nonce.size() != 24) {
        return false;
    }
    for (char c : nonce) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The result points into the caller's text, which must outlive it. Only one slash goes: "//a"
// becomes "/a".
std::string_view routeView(std::string_view path) {
    if (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    return path;
}

std::string routeOf(std::string_view path) {
    return std::string(routeView(path));
}

void RequestAuthenticator::pruneNonces(std::int64_t now) {
    // Stopping at the first unexpired entry is enough because the queue is in expiry order. An
    // entry expiring at exactly now is kept.
    while (!nonceExpiry_.empty() && nonceExpiry_.front().first < now) {
        usedNonces_.erase(nonceExpiry_.front().second);
        nonceExpiry_.pop_front();
    }
}

RequestAuthenticator::Verdict RequestAuthenticator::check(const http::Request& request,
                                                          std::string_view secret,
                                                          std::int64_t now) {
    return check(request, secret, now, isKnownRoute(routeView(request.path)));
}

RequestAuthenticator::Verdict RequestAuthenticator::check(const http::Request& request,
                                                          std::string_view secret, std::int64_t now,
                                                          bool knownRoute) {
    const auto timestamp = signing::parseTimestamp(request.header(signing::kTimestampHeader));
    const std::string_view nonce = request.header(signing::kNonceHeader);
    const std::string_view signature = request.header(signing::kSignatureHeader);

    if (!allowRequest(request.peer, now)) {
        return Verdict::RateLimited;
    }
    const std::string_view route = routeView(request.path);
    const bool known = knownRoute;
    // Stays empty when the timestamp is missing or unparsable. The timestamp test in
    // signatureMatches then matters: without it, an absent signature would equal this empty text.
    std::string expected;
    if (timestamp) {
        expected = signing::requestSignature(secret, *timestamp, nonce, route);
    }
    pruneNonces(now);
    // Every condition is evaluated; the signature comparison takes the same time wherever it
    // differs.
    const bool signatureMatches = timestamp && crypto::constantTimeEquals(signature, expected);
    const bool fresh = timestamp && *timestamp >= now - kClockToleranceSeconds &&
                       *timestamp <= now + kClockToleranceSeconds;
    const bool nonceUsable = isNonce(nonce) && !usedNonces_.contains(nonce);
    // A second copy of a signing header would let one copy be checked and another be trusted.
    const bool singleHeaders = request.headerCount(signing::kTimestampHeader) <= 1 &&
                               request.headerCount(signing::kNonceHeader) <= 1 &&
                               request.headerCount(signing::kSignatureHeader) <= 1;
    if (!(known && fresh && nonceUsable && signatureMatches && singleHeaders)) {
        return Verdict::Refused;
    }
    usedNonces_.emplace(nonce);
    // The memory spans the whole tolerance window. A request accepted at 1000 with timestamp 1060
    // stays fresh through 1120, and its nonce is dropped only once now reaches 1121.
    nonceExpiry_.emplace_back(now + kNonceMemorySeconds, std::string(nonce));
    return Verdict::Authorised;
}

}  // namespace tessaran::agent
