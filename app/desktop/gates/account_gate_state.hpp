#pragma once

#include "app/account/firebase_auth.hpp"
#include "app/account/firebase_user.hpp"
#include "app/desktop/shell/desktop_context.hpp"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace tessaran::desktop {

// The sign-in gate's controller, shown to QML as AccountGateState: follows the signed-in user and
// tells the gate which screen to show, and runs the sign-in and e-mail verification pages'
// Firebase Authentication calls on the core thread.
//
// step is "loading" until the first notification and while a verification check runs,
// "signedOut", "unverified", or "passed" (the two-step verification gate for uid). A notification
// for the same verified user keeps "passed" and uid unchanged, so the screens inside stay.
class AccountGateState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString uid READ uid NOTIFY uidChanged)
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)

public:
    // Made by QML: takes the window's context (stays "loading" without one).
    explicit AccountGateState(QObject* parent = nullptr);
    AccountGateState(DesktopContext context, QObject* parent = nullptr);
    ~AccountGateState() override;

    QString step() const { return step_; }
    QString uid() const { return uid_; }
    QString email() const { return email_; }

    // The sign-in page's requests; each ends with accountActionFinished (an empty error on
    // success). The e-mail is taken as given.
    Q_INVOKABLE void createAccount(const QString& email, const QString& password);
    Q_INVOKABLE void signIn(const QString& email, const QString& password);
    Q_INVOKABLE void sendPasswordReset(const QString& email);

    // The verification page: reloads the user; ends with verificationChecked (an empty message
    // once verified, and the gate moves on).
    Q_INVOKABLE void checkVerification();
    // Ends with verificationSent; an empty notice means nothing is shown.
    Q_INVOKABLE void resendVerification();
    // Signs out of Firebase Authentication only.
    Q_INVOKABLE void signOut();

    // The sentence for a sign-out that could not remove the saved sign-in from this PC.
    static QString signOutProblemText(const account::SignOutProblem& problem);

    // A user-changes notification (from the Firebase client, on the Qt thread).
    void userChanged(const std::optional<account::FirebaseUser>& user);

    static bool countsAsVerified(const account::FirebaseUser& user);

signals:
    void stepChanged();
    void uidChanged();
    void emailChanged();
    void accountActionFinished(const QString& error);
    void verificationChecked(const QString& message);
    void verificationSent(const QString& notice);
    // A sign-out made anywhere in the window (or one left from the last run) could not remove
    // the saved sign-in; the sign-in page shows the message.
    void signOutFailed(const QString& message);

private:
    struct Check {
        std::string uid;
        std::optional<bool> result;  // nothing while it runs
        int id = 0;
    };

    // Step 3 of the gate for the last notified user.
    void evaluate();
    void refreshVerification(const account::FirebaseUser& user);
    void clearCheck();
    // Asks, after a notification of no user, whether the sign-out behind it left the saved
    // sign-in in place. The pages that sign out go away with the user, so this gate reports it.
    void reportSignOutProblem();
    void show(const QString& step, const std::optional<account::FirebaseUser>& user);

    DesktopContext context_;
    std::shared_ptr<std::size_t> listener_;
    std::optional<account::FirebaseUser> user_;
    bool notified_ = false;
    std::optional<Check> check_;
    int nextCheckId_ = 0;
    QString step_ = QStringLiteral("loading");
    QString uid_;
    QString email_;
};

}  // namespace tessaran::desktop
