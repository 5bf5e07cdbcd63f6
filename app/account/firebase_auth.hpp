#pragma once

#include "app/account/firebase_auth_error.hpp"
#include "app/account/firebase_id_token.hpp"
#include "app/account/firebase_user.hpp"
#include "app/store/secure_store.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessaran::account {

struct FirebaseSettings {
    std::string apiKey;
    std::string appId;
    std::string projectId;
    std::string authDomain;
    std::string storageBucket;
    // HOST:PORT of an Authentication emulator to talk plain HTTP to; empty for the real service.
    std::string emulatorHost;
    // The time used to decide when an ID token has expired; the system clock when unset.
    std::function<std::chrono::system_clock::time_point()> clock;
};

// The project settings of this build, with the emulator address of a development build.
FirebaseSettings firebaseSettingsOfBuild();

// Secure-store key of the signed-in user and its tokens.
inline constexpr const char* kFirebaseUserKey = "firebase_user_v1";

// Why a sign-out could not remove the kept user from the secure store.
struct SignOutProblem {
    // The store's failure, in the system's words.
    std::string reason;
    // The mark beside the store was kept, so the next start removes the user before it restores
    // anything; false when even the mark could not be written.
    bool removedAtNextStart = false;

    bool operator==(const SignOutProblem&) const = default;
};

// An ID token is renewed this long before it expires, so a caller never hands on a token that
// runs out in flight.
inline constexpr std::chrono::seconds kIdTokenRefreshMargin{60};

// The Firebase Authentication client of the window: e-mail and password accounts over the
// service's REST interface, on one io_context. The signed-in user and its tokens live in the
// secure store, so a restart restores the sign-in without a network call.
//
// Failures throw FirebaseAuthError. A refresh or reload that the service answers with a revoked,
// expired or disabled sign-in signs the user out before the error is thrown.
class FirebaseAuth {
public:
    using UserListener = std::function<void(const std::optional<FirebaseUser>&)>;

    // The store must outlive this client and every operation it started.
    FirebaseAuth(boost::asio::any_io_executor executor, platform::SecureStore& store);
    ~FirebaseAuth();
    FirebaseAuth(const FirebaseAuth&) = delete;
    FirebaseAuth& operator=(const FirebaseAuth&) = delete;

    // Takes the settings and restores the user kept in the secure store (an unreadable record
    // counts as nobody signed in); then every listener hears of that user or none. When an
    // earlier run signed out without removing its user from the store, that removal comes first
    // and nobody is restored, also when it fails again. Throws
    // FirebaseAuthError "internal-error" for an emulator address that is not HOST:PORT, or when
    // called a second time.
    boost::asio::awaitable<void> initialise(FirebaseSettings settings);

    // The listener is called, always later from the executor and never from inside the call
    // that changed the user: once with the current user when the client is initialised (or as
    // soon as it is), then on every sign-in, sign-out and change of the user's profile.
    std::size_t onUserChanged(UserListener listener);
    void removeUserListener(std::size_t id);

    // Nothing when nobody is signed in (also before initialise).
    std::optional<FirebaseUser> currentUser() const;

    boost::asio::awaitable<void> createUserWithEmailAndPassword(std::string email,
                                                                std::string password);
    boost::asio::awaitable<void> signInWithEmailAndPassword(std::string email,
                                                            std::string password);
    // To the signed-in user's address; "no-current-user" when nobody is signed in.
    boost::asio::awaitable<void> sendEmailVerification();
    // Fetches the signed-in user's profile again; listeners hear of it when anything changed.
    boost::asio::awaitable<void> reload();
    boost::asio::awaitable<void> sendPasswordResetEmail(std::string email);
    // The signed-in user's ID token, renewed first when it expires within the refresh margin or
    // when forced. "no-current-user" when nobody is signed in.
    boost::asio::awaitable<std::string> idToken(bool forceRefresh = false);
    boost::asio::awaitable<IdTokenResult> idTokenResult(bool forceRefresh = false);
    // When the signed-in user signed in, read from the kept ID token without renewing it, so it
    // is known offline too: every token of one sign-in carries the same time. Nothing when
    // nobody is signed in or the kept token names no time.
    std::optional<std::int64_t> signInTime() const;
    // Forgets the user here and in the secure store; listeners hear of no user at once. The kept
    // user is removed after any write of the sign-in already under way, so that write cannot
    // bring it back. Throws when the removal failed: the user is signed out of this run all the
    // same, and unless even that could not be written, a mark beside the store makes the next
    // start remove the user before restoring anything.
    boost::asio::awaitable<void> signOut();

    // Waits for the writes of the kept sign-in started before this call, then yields, once, why
    // the last sign-out (or the removal at start) could not remove the kept user. Nothing when
    // it could.
    boost::asio::awaitable<std::optional<SignOutProblem>> takeSignOutProblem();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tessaran::account
