/*
 * Feeds the security page from the account service and sends its changes back. Each request goes
 * through the bridge as a pair: a coroutine that does the service call and a handler that stores
 * the result and emits signals. A refresh is a chain of such pairs, PCs, then the admin decision,
 * then phones, tied together by a generation number. Unlinking, removing and restoring don't edit
 * the lists themselves but start a new refresh once the service has accepted the change. Without
 * gates in the context, these calls return at once.
 */
#include "app/desktop/account_pages/security_settings_state.hpp"

#include "app/account/account_security.hpp"
#include "app/account/readable_error.hpp"
#include "app/core/text.hpp"
#include "app/desktop/account_pages/security_texts.hpp"
#include "app/desktop/shell/core_bridge.hpp"
#include "app/desktop/shell/gate_services.hpp"

#include <QVariantMap>

#include <boost/asio/awaitable.hpp>

namespace tessaran::desktop {
namespace {

namespace asio = boost::asio;
using account::AccountSecurity;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QVariantMap pcMap(const account::LinkedPc& pc) {
    return {{"id", qs(pc.id)},
            {"name", qs(pc.name)},
            {"online", pc.online},
            {"status", qs(security_texts::pcStatus(pc))},
            {"linked", qs(security_texts::pcLinked(pc))}};
}

// Flattens a phone into plain values for QML; the detail rows become a nested list in the order in
// which detailRows gives them.
QVariantMap phoneMap(const account::RemoteClient& phone) {
    QVariantList rows;
    for (const auto& row : security_texts::detailRows(phone)) {
        rows.append(QVariantMap{{"label", qs(row.label)}, {"value", qs(row.value)}});
    }
    return {{"id", qs(phone.id)},
            {"name", qs(phone.name)},
            {"removed", phone.removed},
            {"online", phone.online},
            {"icon", qs(security_texts::phoneIcon(phone))},
            {"tone", qs(security_texts::phoneTone(phone))},
            {"subtitle", qs(security_texts::phoneSubtitle(phone))},
            {"rows", rows}};
}

}  // namespace

// The context is copied, not referenced. When there is no current one, a default context takes its
// place.
SecuritySettingsState::SecuritySettingsState(QObject* parent)
    : SecuritySettingsState(
          DesktopContext::current() ? *DesktopContext::current() : DesktopContext{}, parent) {}

SecuritySettingsState::SecuritySettingsState(DesktopContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {
    loadAccountName();
}

QVariantList SecuritySettingsState::pcs() const {
    QVariantList list;
    // value_or returns a copy, which the loop keeps alive until it ends; a list that isn't loaded
    // yet reads as empty, so pcsLoaded is what tells the two apart.
    for (const auto& pc : linkedPcs_.value_or(std::vector<account::LinkedPc>{})) {
        list.append(pcMap(pc));
    }
    return list;
}

// Active and removed phones are two views of the one loaded list, so a single phonesChanged covers
// both.
QVariantList SecuritySettingsState::phoneMaps(bool removed) const {
    QVariantList list;
    if (phones_) {
        for (const auto& phone : *phones_) {
            if (phone.removed == removed) {
                list.append(phoneMap(phone));
            }
        }
    }
    return list;
}

QVariantList SecuritySettingsState::activePhones() const {
    return phoneMaps(false);
}

QVariantList SecuritySettingsState::removedPhones() const {
    return phoneMaps(true);
}

QString SecuritySettingsState::readable(const std::exception_ptr& error) const {
    return qs(account::readable(error, context_.gates ? context_.gates->serviceBaseUrl() : ""));
}

void SecuritySettingsState::setPcsError(const QString& error) {
    // Setting the same text again emits nothing, so a repeated failure with the same message
    // doesn't notify QML twice.
    if (error != pcsError_) {
        pcsError_ = error;
        emit pcsErrorChanged();
    }
}

void SecuritySettingsState::setPhonesError(const QString& error) {
    if (error != phonesError_) {
        phonesError_ = error;
        emit phonesErrorChanged();
    }
}

void SecuritySettingsState::loadAccountName() {
    if (!context_.gates) {
        return;
    }
    // The coroutine captures only the auth object, not this, because it runs on the core thread
    // while the page's members belong to the handler.
    context_.bridge->run(
        this,
        [&auth = context_.gates->auth]() -> asio::awaitable<std::string> {
            const auto user = auth.currentUser();
            co_return user && !user->email.empty() ? user->email : std::string("Signed in");
        },
        [this](std::exception_ptr error, std::string name) {
            accountName_ = error ? QStringLiteral("Signed in") : qs(name);
            emit accountNameChanged();
        });
}

void SecuritySettingsState::refresh() {
    if (!context_.gates) {
        return;
    }
    // Each refresh takes a new number and hands it down the chain. If refresh 1 is still waiting
    // when refresh 2 starts, generation_ is 2, and the handler holding 1 returns without touching
    // the lists or starting its next step.
    const int generation = ++generation_;
    context_.bridge->run(
        this,
        []() -> asio::awaitable<std::vector<account::LinkedPc>> {
            return AccountSecurity::listDevices();
        },
        [this, generation](std::exception_ptr error, std::vector<account::LinkedPc> pcs) {
            if (generation != generation_) {
                return;
            }
            // A failure leaves the last loaded list in place and only sets the error beside it.
            if (error) {
                setPcsError(readable(error));
            } else {
                linkedPcs_ = std::move(pcs);
                emit pcsChanged();
                setPcsError({});
            }
            // Reached after a failed PC list too, so the phones can still load when only the PCs
            // could not.
            decideAdminView(generation);
        });
}

void SecuritySettingsState::decideAdminView(int generation) {
    context_.bridge->run(
        this,
        []() -> asio::awaitable<bool> {
            co_return (co_await AccountSecurity::adminContext()).has_value();
        },
        [this, generation](std::exception_ptr error, bool admin) {
            if (generation != generation_) {
                return;
            }
            // A provider that fails gives no context either.
            admin = admin && !error;
            // Leaving the admin view changes only this flag; phones_ keeps its last list and no
            // new one is requested.
            if (admin != adminView_) {
                adminView_ = admin;
                emit adminViewChanged();
            }
            if (admin) {
                loadPhones(generation);
            }
        });
}

void SecuritySettingsState::loadPhones(int generation) {
    context_.bridge->run(
        this,
        []() -> asio::awaitable<std::vector<account::RemoteClient>> {
            return AccountSecurity::listClients();
        },
        [this, generation](std::exception_ptr error, std::vector<account::RemoteClient> phones) {
            if (generation != generation_) {
                return;
            }
            // As with the PCs, the earlier list stays on a failure, so phonesLoaded doesn't fall
            // back to false.
            if (error) {
                setPhonesError(readable(error));
                return;
            }
            phones_ = std::move(phones);
            emit phonesChanged();
            setPhonesError({});
        });
}

void SecuritySettingsState::unlink(const QString& pcId) {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this,
        [id = pcId.toStdString()]() -> asio::awaitable<void> {
            return AccountSecurity::unlinkDevice(id);
        },
        [this](std::exception_ptr error) {
            if (error) {
                setPcsError(readable(error));
                return;
            }
            // An earlier pcsError isn't cleared here but by the refresh, once the PC list has
            // loaded.
            refresh();
        });
}

void SecuritySettingsState::removeClient(const QString& phoneId) {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this,
        [id = phoneId.toStdString()]() -> asio::awaitable<void> {
            return AccountSecurity::removeClient(id);
        },
        [this](std::exception_ptr error) {
            if (error) {
                setPhonesError(readable(error));
                return;
            }
            // Reloads the whole chain, so the phone moves to the removed list only when the
            // service reports it as removed. An old phonesError stays until the last step
            // succeeds.
            refresh();
        });
}

void SecuritySettingsState::restoreClient(const QString& phoneId) {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this,
        [id = phoneId.toStdString()]() -> asio::awaitable<void> {
            return AccountSecurity::restoreClient(id);
        },
        [this](std::exception_ptr error) {
            if (error) {
                setPhonesError(readable(error));
                return;
            }
            // The phone returns to the active list through the reloaded data, as with a removal.
            refresh();
        });
}

void SecuritySettingsState::reset(const QString& code) {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this,
        [code = text::trim(code.toStdString())]() -> asio::awaitable<void> {
            return AccountSecurity::disable(code);
        },
        [this](std::exception_ptr error) {
            // The result goes out only through the signal: neither section's error is set and no
            // refresh follows.
            emit resetFinished(error ? readable(error) : QString());
        });
}

void SecuritySettingsState::signOutEverywhere() {
    if (!context_.gates) {
        return;
    }
    // The sign-out goes on after the gates have closed this page; the sign-in gate reports a
    // removal of the saved sign-in that failed.
    context_.bridge->run(
        this, []() -> asio::awaitable<void> { return account::signOutEverywhere(); },
        [](std::exception_ptr) {});
}

}  // namespace tessaran::desktop
