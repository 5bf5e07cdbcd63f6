/*
 * Binds the profile operations to the gates' sign-in and service address, as a set of callables
 * that a caller can hold without knowing the gates.
 */
#include "app/desktop/profile_service.hpp"

#include "app/account/account_security.hpp"
#include "app/core/text.hpp"
#include "app/desktop/gate_services.hpp"

namespace tessaran::desktop {

// Testing the callable first avoids calling an empty function, which would throw. An address of
// only spaces counts as not configured.
bool ProfileService::configured() const {
    return serviceBaseUrl && !text::trim(serviceBaseUrl()).empty();
}

ProfileService profileServiceOf(GateServices& gates) {
    // The sign-in object is captured by reference and must outlive the returned service; the
    // address callable is copied.
    return ProfileService{
        .signedInUser = [&auth = gates.auth] { return auth.currentUser(); },
        .getProfile = [] { return account::AccountSecurity::getProfile(); },
        .saveProfile =
            [](std::string displayName, int avatarColor, std::string theme) {
                return account::AccountSecurity::saveProfile(std::move(displayName), avatarColor,
                                                             std::move(theme));
            },
        .serviceBaseUrl = gates.serviceBaseUrl,
    };
}

}  // namespace tessaran::desktop
