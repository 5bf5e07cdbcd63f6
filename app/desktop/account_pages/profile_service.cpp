#include "app/desktop/account_pages/profile_service.hpp"

#include "app/account/account_security.hpp"
#include "app/core/call_sequence.hpp"
#include "app/core/text.hpp"
#include "app/desktop/shell/gate_services.hpp"

#include <memory>

namespace tessaran::desktop {

bool ProfileService::configured() const {
    return serviceBaseUrl && !text::trim(serviceBaseUrl()).empty();
}

ProfileService profileServiceOf(GateServices& gates) {
    return ProfileService{
        .signedInUser = [&auth = gates.auth] { return auth.currentUser(); },
        .getProfile = [] { return account::AccountSecurity::getProfile(); },
        // The quick theme and the page's save both write the profile: the service gets them in
        // the order they were made, so an earlier write never lands last.
        .saveProfile =
            [writes = std::make_shared<CallSequence>()](std::string displayName, int avatarColor,
                                                        std::string theme) {
                return CallSequence::run(writes, [displayName = std::move(displayName), avatarColor,
                                                  theme = std::move(theme)] {
                    return account::AccountSecurity::saveProfile(displayName, avatarColor, theme);
                });
            },
        .serviceBaseUrl = gates.serviceBaseUrl,
    };
}

}  // namespace tessaran::desktop
