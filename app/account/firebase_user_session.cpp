#include "app/account/firebase_user_session.hpp"

namespace tessaran::account {

std::optional<std::string> FirebaseUserSession::currentUid() const {
    auto user = auth_.currentUser();
    if (!user) {
        return std::nullopt;
    }
    return std::move(user->uid);
}

boost::asio::awaitable<std::string> FirebaseUserSession::idToken() {
    co_return co_await auth_.idToken(false);
}

boost::asio::awaitable<std::optional<std::int64_t>> FirebaseUserSession::authTime() {
    // Without a renewal: the offline proof is checked when the services may be out of reach.
    co_return auth_.signInTime();
}

boost::asio::awaitable<void> FirebaseUserSession::signOut() {
    co_await auth_.signOut();
}

}  // namespace tessaran::account
