#pragma once

#include "app/account/firebase_user.hpp"
#include "app/core/json.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>

namespace tessaran::desktop {

struct GateServices;

// What the profile page needs from the core: the signed-in user and the account service's
// profile calls (both on the core thread), and the service base URL.
struct ProfileService {
    std::function<std::optional<account::FirebaseUser>()> signedInUser;
    std::function<boost::asio::awaitable<Json>()> getProfile;
    std::function<boost::asio::awaitable<Json>(std::string displayName, int avatarColor,
                                               std::string theme)>
        saveProfile;
    std::function<std::string()> serviceBaseUrl;

    bool configured() const;
};

// The window's: the Firebase client of the gates and the account client.
ProfileService profileServiceOf(GateServices& gates);

}  // namespace tessaran::desktop
