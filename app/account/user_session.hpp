#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tessaran::account {

// The signed-in user as the account client needs it. The Firebase Authentication client of the
// window provides it; tests give their own.
class UserSession {
public:
    virtual ~UserSession() = default;

    // The signed-in user's id, or nothing when nobody is signed in.
    virtual std::optional<std::string> currentUid() const = 0;
    // The current ID token, refreshed first when it has expired (never forced). Throws when
    // nobody is signed in or the refresh fails.
    virtual boost::asio::awaitable<std::string> idToken() = 0;
    // The authentication time of the current sign-in in whole seconds since the Unix epoch: the
    // same for every token of one sign-in, so it is read from the kept token without a renewal
    // and without the network. Nothing when nobody is signed in or the token carries none.
    virtual boost::asio::awaitable<std::optional<std::int64_t>> authTime() = 0;
    // Signs the user out; the user-changes listeners then hear of no user.
    virtual boost::asio::awaitable<void> signOut() = 0;
};

}  // namespace tessaran::account
