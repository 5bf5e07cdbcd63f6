/*
 * Turns Firebase user notifications into the step, uid and email that QML shows, and runs the
 * sign-in pages' requests. The constructor registers a listener on the core thread; each
 * notification comes back through userChanged() to evaluate(), which picks a step and lets show()
 * publish it. An unverified user is first reloaded from Firebase, and check_ keeps the outcome for
 * that uid. Requests go through the bridge and end in a signal, but the step itself changes only
 * through evaluate().
 */
#include "app/desktop/gates/account_gate_state.hpp"

#include "app/account/firebase_auth_error.hpp"
#include "app/desktop/gates/friendly_auth_error.hpp"
#include "app/desktop/shell/core_bridge.hpp"
#include "app/desktop/shell/gate_services.hpp"

#include <boost/asio/awaitable.hpp>

#include <algorithm>

namespace tessaran::desktop {
namespace {

namespace asio = boost::asio;
using account::FirebaseUser;

constexpr const char* kCouldNotConnect = "Could not connect. Check your internet and try again.";
constexpr const char* kCouldNotCheck =
    "Could not check verification. Check your internet and try again.";
constexpr const char* kStillUnverified =
    "Firebase still shows this email as unverified. Open the verification link, then return to "
    "the app.";
constexpr const char* kVerificationSent = "Verification email sent.";

// The sentence for a failed Firebase call: the table's for a Firebase error, else the fallback.
QString failureText(const std::exception_ptr& error, const char* fallback) {
    try {
        std::rethrow_exception(error);
    } catch (const account::FirebaseAuthError& e) {
        return QString::fromStdString(friendlyAuthError(e.code()));
    } catch (...) {
        return QString::fromUtf8(fallback);
    }
}

}  // namespace

AccountGateState::AccountGateState(QObject* parent)
    : AccountGateState(DesktopContext::current() ? *DesktopContext::current() : DesktopContext{},
                       parent) {}

AccountGateState::AccountGateState(DesktopContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {
    // Without a bridge and gates no listener is registered, so step_ keeps its initial "loading",
    // and listener_ stays null, which tells the destructor that there is nothing to remove.
    if (!context_.bridge || !context_.gates) {
        return;
    }
    // The listener's number is known only once the posted registration has run on the core thread.
    // It is kept in a shared box held by both posted functions, so neither needs this object to be
    // alive.
    listener_ = std::make_shared<std::size_t>(0);
    auto notify = context_.bridge->toReceiver<std::optional<FirebaseUser>>(
        this, [this](std::optional<FirebaseUser> user) { userChanged(user); });
    context_.bridge->post([&auth = context_.gates->auth, listener = listener_, notify] {
        *listener = auth.onUserChanged(notify);
    });
}

AccountGateState::~AccountGateState() {
    if (listener_) {
        // Captures no this, because the object may be gone when the function runs. It depends on
        // running after the registration posted by the constructor, which fills in *listener.
        context_.bridge->post([&auth = context_.gates->auth, listener = listener_] {
            auth.removeUserListener(*listener);
        });
    }
}

// A google.com provider is enough even when emailVerified is false: providers "password" and
// "google.com" give true, while "password" alone gives false.
bool AccountGateState::countsAsVerified(const FirebaseUser& user) {
    return user.emailVerified ||
           std::any_of(user.providerData.begin(), user.providerData.end(),
                       [](const auto& info) { return info.providerId == "google.com"; });
}

void AccountGateState::userChanged(const std::optional<FirebaseUser>& user) {
    // Set before evaluate(), which would otherwise go on showing "loading".
    notified_ = true;
    user_ = user;
    evaluate();
    // Asked after evaluate(), so the step is already "signedOut" when the question goes to the
    // core thread.
    if (!user) {
        reportSignOutProblem();
    }
}

void AccountGateState::reportSignOutProblem() {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this, [&auth = context_.gates->auth] { return auth.takeSignOutProblem(); },
        [this](std::exception_ptr error, std::optional<account::SignOutProblem> problem) {
            if (!error && problem) {
                emit signOutFailed(signOutProblemText(*problem));
            }
        });
}

QString AccountGateState::signOutProblemText(const account::SignOutProblem& problem) {
    const QString reason = QString::fromStdString(problem.reason);
    // The flag decides which promise the user gets: true says the next start removes the saved
    // sign-in, false warns that the next start may sign the user in again.
    if (problem.removedAtNextStart) {
        return QStringLiteral(
                   "You are signed out, but the saved sign-in could not be removed from this PC "
                   "yet (%1). quillarno removes it the next time it starts.")
            .arg(reason);
    }
    return QStringLiteral(
               "You are signed out of this window, but the saved sign-in could not be removed "
               "from this PC (%1), so quillarno may sign you in again the next time it starts.")
        .arg(reason);
}

// Works from notified_, user_ and check_ alone, so it can be called again whenever one of them has
// changed: after a notification, after a finished check and after checkVerification() has dropped
// the check.
void AccountGateState::evaluate() {
    if (!notified_) {
        show(QStringLiteral("loading"), std::nullopt);
        return;
    }
    if (!user_) {
        // Makes a later sign-in with the same uid start a new check, and makes the answer of one
        // still running be ignored.
        clearCheck();
        show(QStringLiteral("signedOut"), std::nullopt);
        return;
    }
    refreshVerification(*user_);
}

void AccountGateState::refreshVerification(const FirebaseUser& user) {
    if (countsAsVerified(user)) {
        show(QStringLiteral("passed"), user);
        return;
    }
    // A check for this uid is reused whether it is running or finished, so repeated notifications
    // for the same unverified user do not start further reloads.
    if (check_ && check_->uid == user.uid) {
        if (!check_->result) {
            show(QStringLiteral("loading"), user);
        } else {
            show(*check_->result ? QStringLiteral("passed") : QStringLiteral("unverified"), user);
        }
        return;
    }
    // Tells two checks for the same uid apart. If check 1 is dropped by a sign-out and the same
    // user signs in again, check 2 starts, and the late answer of check 1 is ignored because 2 !=
    // 1.
    const int id = ++nextCheckId_;
    check_ = Check{.uid = user.uid, .result = std::nullopt, .id = id};
    show(QStringLiteral("loading"), user);
    context_.bridge->run(
        this,
        [&auth = context_.gates->auth, before = user]() -> asio::awaitable<bool> {
            try {
                co_await auth.reload();
            } catch (...) {
                // The copy in before was already found unverified above, so a failed reload yields
                // false and the gate moves on to "unverified" instead of staying at "loading".
                co_return countsAsVerified(before);
            }
            // The user may have changed while the reload was waiting, so the answer counts only if
            // the uid is still the one the check was started for.
            const auto now = auth.currentUser();
            co_return now && now->uid == before.uid&& countsAsVerified(*now);
        },
        [this, id](std::exception_ptr error, bool verified) {
            if (!check_ || check_->id != id) {
                return;
            }
            // The result has to stay in check_, because user_ may still be the unverified copy:
            // evaluate() comes back to the reuse branch in refreshVerification() and shows
            // "passed" or "unverified" from it.
            check_->result = !error && verified;
            evaluate();
        });
}

void AccountGateState::clearCheck() {
    check_.reset();
}

// Stores each value before emitting its signal, and emits only for values that differ.
void AccountGateState::show(const QString& step, const std::optional<FirebaseUser>& user) {
    const QString uid = user ? QString::fromStdString(user->uid) : QString();
    const QString email = user ? QString::fromStdString(user->email) : QString();
    // A new user first leaves the screens of the previous one.
    const bool uidChanges = uid != uid_;
    // Going from one verified user straight to another would leave step at "passed" and emit no
    // stepChanged. The detour gives "passed", "loading", the new uid, then "passed" again.
    if (uidChanges && step_ == QStringLiteral("passed") && step == step_) {
        step_ = QStringLiteral("loading");
        emit stepChanged();
    }
    if (uidChanges) {
        uid_ = uid;
        emit uidChanged();
    }
    if (email != email_) {
        email_ = email;
        emit emailChanged();
    }
    // Comes last, so a handler of this stepChanged already reads the new uid and email.
    if (step != step_) {
        step_ = step;
        emit stepChanged();
    }
}

void AccountGateState::createAccount(const QString& email, const QString& password) {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this,
        [&auth = context_.gates->auth, email = email.toStdString(),
         password = password.toStdString()]() -> asio::awaitable<void> {
            // The two calls can fail separately: if only the verification e-mail fails, the
            // account exists all the same, and the page receives an error text.
            co_await auth.createUserWithEmailAndPassword(email, password);
            co_await auth.sendEmailVerification();
        },
        [this](std::exception_ptr error) {
            emit accountActionFinished(error ? failureText(error, kCouldNotConnect) : QString());
        });
}

void AccountGateState::signIn(const QString& email, const QString& password) {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this,
        [&auth = context_.gates->auth, email = email.toStdString(),
         password = password.toStdString()]() -> asio::awaitable<void> {
            co_await auth.signInWithEmailAndPassword(email, password);
        },
        [this](std::exception_ptr error) {
            // Only ends the page's request. The gate moves on when a user notification arrives.
            emit accountActionFinished(error ? failureText(error, kCouldNotConnect) : QString());
        });
}

void AccountGateState::sendPasswordReset(const QString& email) {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this,
        [&auth = context_.gates->auth, email = email.toStdString()]() -> asio::awaitable<void> {
            co_await auth.sendPasswordResetEmail(email);
        },
        [this](std::exception_ptr error) {
            emit accountActionFinished(error ? failureText(error, kCouldNotConnect) : QString());
        });
}

void AccountGateState::checkVerification() {
    if (!context_.gates) {
        return;
    }
    // Nothing signed in: the check just ends.
    context_.bridge->run(
        this,
        [&auth = context_.gates->auth]() -> asio::awaitable<std::optional<bool>> {
            if (!auth.currentUser()) {
                co_return std::nullopt;
            }
            co_await auth.reload();
            const auto now = auth.currentUser();
            co_return now&& countsAsVerified(*now);
        },
        [this](std::exception_ptr error, std::optional<bool> verified) {
            if (error) {
                emit verificationChecked(failureText(error, kCouldNotCheck));
                return;
            }
            if (verified && *verified) {
                // The page's success: forget the check and let the gate decide again.
                clearCheck();
                emit verificationChecked(QString());
                // With the check dropped, evaluate() passes user_ at once if it is already the
                // verified copy; otherwise it starts a new reload and shows "loading" meanwhile.
                evaluate();
                return;
            }
            // True has returned above, so a value here is false and gets the sentence about the
            // unverified address, while no value gives an empty message.
            emit verificationChecked(verified ? QString::fromUtf8(kStillUnverified) : QString());
        });
}

void AccountGateState::resendVerification() {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this,
        [&auth = context_.gates->auth]() -> asio::awaitable<void> {
            if (auth.currentUser()) {
                co_await auth.sendEmailVerification();
            }
        },
        [this](std::exception_ptr error) {
            if (!error) {
                emit verificationSent(QString::fromUtf8(kVerificationSent));
                return;
            }
            try {
                std::rethrow_exception(error);
            } catch (const account::FirebaseAuthError& e) {
                emit verificationSent(QString::fromStdString(friendlyAuthError(e.code())));
            } catch (...) {
                // Other failures give an empty notice here, where the sign-in requests would fall
                // back on a connection sentence.
                emit verificationSent(QString());
            }
        });
}

void AccountGateState::signOut() {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this,
        [&auth = context_.gates->auth]() -> asio::awaitable<void> { co_await auth.signOut(); },
        // A removal that failed comes back through the notification of no user.
        [](std::exception_ptr) {});
}

}  // namespace tessaran::desktop
