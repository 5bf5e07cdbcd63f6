#pragma once

#include "app/account/firebase_auth.hpp"
#include "app/account/user_session.hpp"

namespace tessaran::account {

// The account client's view of the Firebase sign-in. The client must outlive this adapter.
class FirebaseUserSession final : public UserSession {
public:
    explicit FirebaseUserSession(FirebaseAuth& auth) : auth_(auth) {}

    std::optional<std::string> currentUid() const override;
    boost::asio::awaitable<std::string> idToken() override;
    boost::asio::awaitable<std::optional<std::int64_t>> authTime() override;
    boost::asio::awaitable<void> signOut() override;

private:
    FirebaseAuth& auth_;
};

}  // namespace tessaran::account
