/*
 * Decides which two-step verification screen is shown and runs the set-up and challenge calls.
 * load() asks the account service for its status on the core thread, turns the answer or the
 * failure into a LoadOutcome, and setStep() publishes it. The other requests only emit their own
 * finishing signal and leave the step alone, so load() has to run again before a successful set-up
 * or challenge shows in the step.
 */
#include "app/desktop/gates/mfa_gate_state.hpp"

#include "app/account/account_security.hpp"
#include "app/account/firebase_auth_error.hpp"
#include "app/account/readable_error.hpp"
#include "app/core/http/http_client.hpp"
#include "app/core/text.hpp"
#include "app/desktop/shell/core_bridge.hpp"
#include "app/desktop/shell/gate_services.hpp"

#include <boost/asio/awaitable.hpp>

namespace tessaran::desktop {
namespace {

namespace asio = boost::asio;
using account::AccountSecurity;

// Carries a handled failure back as a value together with the step; failure is null unless the
// step is "failed".
struct LoadOutcome {
    QString step;
    std::exception_ptr failure;
};

}  // namespace

MfaGateState::MfaGateState(QObject* parent)
    : MfaGateState(DesktopContext::current() ? *DesktopContext::current() : DesktopContext{},
                   parent) {}

MfaGateState::MfaGateState(DesktopContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {
    // Trimmed, so an address made only of blanks counts as no service. The step is set directly,
    // without a signal, since nothing can be connected during construction.
    if (context_.gates && text::trim(context_.gates->serviceBaseUrl()).empty()) {
        step_ = QStringLiteral("open");
    }
}

bool MfaGateState::serviceUnreachable(const std::exception_ptr& error) {
    try {
        // Needs a non-null pointer; load() calls this only with an exception it has caught.
        std::rethrow_exception(error);
    } catch (const http::ClientError& e) {
        // Other client errors give false, so load() then ends in "failed" without asking for the
        // offline proof.
        return e.kind() == http::ClientError::Kind::Connect ||
               e.kind() == http::ClientError::Kind::Timeout;
    } catch (const account::FirebaseAuthError& e) {
        // An expired ID token is renewed before the status call, so an offline PC fails there
        // first, reaching Firebase Authentication.
        return e.code() == account::kNetworkRequestFailed;
    } catch (...) {
        return false;
    }
}

QString MfaGateState::readable(const std::exception_ptr& error) const {
    return QString::fromStdString(
        account::readable(error, context_.gates ? context_.gates->serviceBaseUrl() : ""));
}

void MfaGateState::setStep(const QString& step, const QString& message) {
    // The message goes first, so a handler of stepChanged for "failed" already reads the new text.
    // A call without a message clears the old one.
    if (message != message_) {
        message_ = message;
        emit messageChanged();
    }
    if (step != step_) {
        step_ = step;
        emit stepChanged();
    }
}

void MfaGateState::load() {
    if (!context_.gates) {
        return;
    }
    if (step_ != QStringLiteral("loading")) {
        setStep(QStringLiteral("loading"));
    }
    context_.bridge->run(
        this,
        []() -> asio::awaitable<LoadOutcome> {
            // co_await is not allowed inside a catch block, so the exception is kept here and the
            // offline proof is asked for after the try statement.
            std::exception_ptr failure;
            try {
                const auto status = co_await AccountSecurity::status();
                // Both follow-up calls sit inside the try, so if one of them throws, the failure
                // is treated like that of the status call itself.
                if (!status.enabled) {
                    co_await AccountSecurity::forgetVerified();
                }
                if (status.verified) {
                    co_await AccountSecurity::rememberVerified();
                }
                // Not enabled gives "setup" whatever verified says; enabled gives "open" when
                // verified and "challenge" when not.
                co_return LoadOutcome{!status.enabled   ? QStringLiteral("setup")
                                      : status.verified ? QStringLiteral("open")
                                                        : QStringLiteral("challenge"),
                                      nullptr};
            } catch (...) {
                failure = std::current_exception();
            }
            // The proof is asked for only when the service could not be reached. An exception
            // thrown here leaves the coroutine and arrives as error in the handler below.
            if (serviceUnreachable(failure) && co_await AccountSecurity::hasOfflineProof()) {
                co_return LoadOutcome{QStringLiteral("open"), nullptr};
            }
            co_return LoadOutcome{QStringLiteral("failed"), failure};
        },
        [this](std::exception_ptr error, LoadOutcome outcome) {
            // Brings an exception that escaped the coroutine into the same form as a handled one,
            // so both are shown as "failed" with a readable message.
            if (error) {
                outcome = LoadOutcome{QStringLiteral("failed"), error};
            }
            setStep(outcome.step, outcome.failure ? readable(outcome.failure) : QString());
        });
}

void MfaGateState::beginSetup() {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this, []() -> asio::awaitable<account::MfaSetup> { return AccountSecurity::beginSetup(); },
        [this](std::exception_ptr error, account::MfaSetup setup) {
            if (error) {
                // On failure the secret and the URI are empty and only the error is filled in.
                emit setupLoaded({}, {}, readable(error));
                return;
            }
            emit setupLoaded(QString::fromStdString(setup.secret),
                             QString::fromStdString(setup.uri), QString());
        });
}

void MfaGateState::enable(const QString& code) {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this,
        [code = code.toStdString()]() -> asio::awaitable<std::vector<std::string>> {
            return AccountSecurity::enable(code);
        },
        [this](std::exception_ptr error, std::vector<std::string> codes) {
            if (error) {
                emit enableFinished({}, readable(error));
                return;
            }
            QStringList list;
            for (const auto& c : codes) {
                list.append(QString::fromStdString(c));
            }
            emit enableFinished(list, QString());
        });
}

void MfaGateState::verify(const QString& code) {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this,
        [code = code.toStdString()]() -> asio::awaitable<void> {
            return AccountSecurity::verify(code);
        },
        [this](std::exception_ptr error) {
            emit verifyFinished(error ? readable(error) : QString());
        });
}

void MfaGateState::signOutEverywhere() {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this, []() -> asio::awaitable<void> { return account::signOutEverywhere(); },
        // This page goes with the user; the sign-in gate reports a removal that failed.
        [](std::exception_ptr) {});
}

}  // namespace tessaran::desktop
