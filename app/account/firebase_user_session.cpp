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
    if (!auth_.currentUser()) {
        co_return std::nullopt;
    }
    const auto result = co_await auth_.idTokenResult(false);
    co_return result.authTime;
}

boost::asio::awaitable<void> FirebaseUserSession::signOut() {
    co_await auth_.signOut();
}

}  // namespace tessaran::account
