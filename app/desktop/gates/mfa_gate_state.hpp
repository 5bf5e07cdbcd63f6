#pragma once

#include "app/desktop/shell/desktop_context.hpp"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>

namespace tessaran::desktop {

// The two-step verification gate's controller, shown to QML as MfaGateState: the gate's step
// ("loading", "setup", "challenge", "open", "failed") with the failure message, and the account
// service calls of the set-up and challenge pages, all made on the core thread.
//
// With no service configured the gate starts open and never asks the service.
class MfaGateState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    // Made by QML: takes the window's context (stays "loading" without one).
    explicit MfaGateState(QObject* parent = nullptr);
    MfaGateState(DesktopContext context, QObject* parent = nullptr);

    QString step() const { return step_; }
    QString message() const { return message_; }

    // Asks the service for the account's state; the gate's _load.
    Q_INVOKABLE void load();

    // Ends with setupLoaded: the secret and otpauth URI, or the error.
    Q_INVOKABLE void beginSetup();
    // Ends with enableFinished: the recovery codes, or the error.
    Q_INVOKABLE void enable(const QString& code);
    // Ends with verifyFinished: an empty error on success.
    Q_INVOKABLE void verify(const QString& code);
    // Forgets the offline proof and signs out; the sign-in gate then shows the sign-in page.
    Q_INVOKABLE void signOutEverywhere();

    // Whether a failed status call means the service could not be reached at all: no
    // connection or no answer in time from the account service, or a network failure on the
    // way to Firebase Authentication while the ID token was renewed.
    static bool serviceUnreachable(const std::exception_ptr& error);

signals:
    void stepChanged();
    void messageChanged();
    void setupLoaded(const QString& secret, const QString& uri, const QString& error);
    void enableFinished(const QStringList& recoveryCodes, const QString& error);
    void verifyFinished(const QString& error);

private:
    void setStep(const QString& step, const QString& message = {});
    QString readable(const std::exception_ptr& error) const;

    DesktopContext context_;
    QString step_ = QStringLiteral("loading");
    QString message_;
};

}  // namespace tessaran::desktop
