/*
 * Looks a Firebase error code up in a fixed table and returns its sentence, or a general one for a
 * code not listed.
 */
#include "app/desktop/gates/friendly_auth_error.hpp"

#include <array>
#include <utility>

namespace tessaran::desktop {

std::string friendlyAuthError(std::string_view code) {
    // The size is written out, so adding an entry means raising the 9 too.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTexts{{
        {"email-already-in-use", "An account already exists for this email."},
        {"invalid-email", "That email address is not valid."},
        {"weak-password", "Choose a stronger password."},
        {"user-not-found", "Email or password is incorrect."},
        {"wrong-password", "Email or password is incorrect."},
        {"invalid-credential", "Email or password is incorrect."},
        {"too-many-requests", "Too many attempts. Try again later."},
        {"network-request-failed", "Network error. Check your connection."},
        {"operation-not-allowed", "This sign-in method is not enabled in Firebase yet."},
    }};
    for (const auto& [known, text] : kTexts) {
        // The match is exact: "wrong-password" is found, but "auth/wrong-password" would get the
        // general sentence.
        if (code == known) {
            return std::string(text);
        }
    }
    return "Sign-in could not be completed. Please try again.";
}

}  // namespace tessaran::desktop
