/*
 * Turns work done by the core into the properties and signals that the desktop pages show. start()
 * sets off two independent chains: prepare(), whose hooks deliver the secret, the poll trigger,
 * the link status and the page values, and the profile load, which goes from cached name to
 * account profile. The secret and the agent address arrive separately, and readiness needs both.
 * Once the poll timer runs, a tick may find a phone's request and open an approval;
 * checkingPairing_ then stays set until the answer has come back from the core, which holds off
 * further polls. Setters compare before they store, so signals mark real changes.
 */
#include "app/desktop/agent_pages/windows_agent_page_state.hpp"

#include "app/core/text.hpp"
#include "app/desktop/agent_pages/json_variant.hpp"
#include "app/desktop/agent_pages/page_core_calls.hpp"
#include "app/desktop/agent_pages/pairing_requests.hpp"
#include "app/desktop/shell/platform_wording.hpp"
#include "app/desktop/shell/power_app.hpp"

#include <algorithm>
#include <cmath>

namespace tessaran::desktop {

namespace {

// Both prefixes end in a colon and a space because errorText() is appended straight after them.
constexpr const char* kAgentFailure = "Could not start the background agent: ";
constexpr const char* kApproveFailure = "Could not approve this phone: ";
constexpr int kShutdownDelaySeconds = 15;

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// Rethrowing is how the type behind an exception_ptr is recovered, so the message can be read from
// a std::exception while other thrown types get a fixed sentence. The pointer must not be null;
// the callers here test it first.
QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
}

WindowsAgentPageState::WindowsAgentPageState(QObject* parent) : QObject(parent) {
    // Without a current context both context_ and core_ stay empty, and start() and the actions
    // that test context_ return early.
    if (const auto* context = DesktopContext::current()) {
        context_ = *context;
        core_ = context_->makePageCore();
        pcName_ = fromUtf8(core_->hostName());
    }
    // This only wires the tick; the timer starts running in startPairingPoll().
    connect(&pairingTimer_, &QTimer::timeout, this,
            &WindowsAgentPageState::checkPhonePairingRequests);
    connectDerivedSignals();
}

// context_ is declared before core_ in the class, so it is already filled when core_'s initialiser
// calls makePageCore() on it. Swapping the two members would break this. The parameter has been
// moved from, so the body must use the members.
WindowsAgentPageState::WindowsAgentPageState(DesktopContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)), core_(context_->makePageCore()) {
    pcName_ = fromUtf8(core_->hostName());
    connect(&pairingTimer_, &QTimer::timeout, this,
            &WindowsAgentPageState::checkPhonePairingRequests);
    connectDerivedSignals();
}

WindowsAgentPageState::~WindowsAgentPageState() {
    dispose();
}

void WindowsAgentPageState::start() {
    // A page disposed before it was started stays idle, and a second call does not repeat the
    // start-up.
    if (!context_ || started_ || disposed_) {
        return;
    }
    started_ = true;
    prepare();
    loadWindowsProfileIdentity();
}

void WindowsAgentPageState::dispose() {
    disposed_ = true;
    pairingTimer_.stop();
}

void WindowsAgentPageState::prepare() {
    // The hooks report while the operation is under way, so the secret or the link status can
    // reach the page before the full set of values does. The page itself comes through the
    // prepared hook; the completion callback below handles failure alone.
    PrepareHooks hooks{
        .secretKnown =
            hook<std::string>([this](std::string secret) { setSecret(std::move(secret)); }),
        .pairingPollDue = hook<>([this] { startPairingPoll(); }),
        .linkStatus = hook<std::string>([this](std::string status) {
            // Kept as well as shown, because apply() would otherwise replace it with its own
            // start-up message.
            linkStatus_ = fromUtf8(status);
            setStatus(*linkStatus_);
        }),
        .prepared = hook<PreparedPage>([this](PreparedPage page) { apply(std::move(page)); }),
    };
    // The operation captures its own shared_ptr to the core and not the page, so it keeps the core
    // alive and touches no page state from the core thread.
    onCore([core = core_, hooks = std::move(hooks)] { return core->prepare(hooks); },
           [this](std::exception_ptr error) {
               if (error) {
                   setStatus(QString::fromUtf8(kAgentFailure) + errorText(error));
               }
           });
}

// If the secret arrives before the agent address, ready() is false both before and after and no
// signal goes out; apply() then announces the change. In the opposite order it is announced here.
void WindowsAgentPageState::setSecret(std::string secret) {
    const bool before = ready();
    secret_ = std::move(secret);
    emitReadyIfChanged(before);
}

void WindowsAgentPageState::startPairingPoll() {
    // A repeated trigger restarts the interval of the one timer. The first check comes a full
    // interval later, not at once.
    pairingTimer_.stop();
    pairingTimer_.start(context_->pairingPollInterval);
}

void WindowsAgentPageState::apply(PreparedPage page) {
    // Taken before agentIp_ changes below, since that field is half of ready(). The comparison
    // comes last, so handlers of readyChanged find the other values, launch items and status
    // already in place.
    const bool before = ready();
    setText(ipv4Summary_, fromUtf8(page.ipv4Summary), &WindowsAgentPageState::ipv4SummaryChanged);
    setText(agentIp_, fromUtf8(page.agentIp), &WindowsAgentPageState::agentIpChanged);
    setPcName(fromUtf8(page.pcName));
    setText(mac_, fromUtf8(page.mac), &WindowsAgentPageState::macChanged);
    setText(broadcast_, fromUtf8(page.broadcast), &WindowsAgentPageState::broadcastChanged);
    setText(remoteRelayUrl_, fromUtf8(page.remoteRelayUrl),
            &WindowsAgentPageState::remoteRelayUrlChanged);
    if (networkDetected_ != page.networkDetected) {
        networkDetected_ = page.networkDetected;
        emit networkDetectedChanged();
    }
    // The pairing page makes a fresh code from the new values.
    setText(pairingOfferText_, QString(), &WindowsAgentPageState::pairingOfferTextChanged);
    setLaunchItems(std::move(page.launchItems));
    setCollections(std::move(page.collections));
    // Linking may end before start-up does; what it found stays on the status line.
    if (linkStatus_) {
        setStatus(*linkStatus_);
    } else if (page.alreadyRunning) {
        setStatus(QStringLiteral("The background agent is already running. Your PC is ready."));
    } else {
        setStatus(QStringLiteral("The background agent is running on your home network."));
    }
    emitReadyIfChanged(before);
}

// Picks the first name to show: the cached one if it is not blank, otherwise one derived from the
// sign-in e-mail. Either way the account profile is fetched afterwards and may replace it.
void WindowsAgentPageState::loadWindowsProfileIdentity() {
    auto& preferences = context_->app->preferences();
    const QString cached =
        preferences.text(Preferences::kDisplayName).value_or(QString()).trimmed();
    context_->app->setAvatarColor(preferences.integer(Preferences::kAvatarColor).value_or(0));
    if (!cached.isEmpty()) {
        context_->app->setDisplayName(cached);
        fetchAccountProfile();
        return;
    }
    // The e-mail address belongs to the sign-in client on the core thread.
    onCore([core = core_] { return core->signedInEmail(); },
           [this](std::exception_ptr error, std::optional<std::string> email) {
               QString localPart;
               if (!error && email) {
                   // Keeps what stands before the "@": "sam@host" gives "sam". With no "@", find
                   // returns npos and substr keeps the whole text. An empty result, like an error
                   // or no e-mail, leads to the fixed name below.
                   localPart = fromUtf8(email->substr(0, email->find('@')));
               }
               context_->app->setDisplayName(localPart.isEmpty() ? QStringLiteral("quillarno")
                                                                 : localPart);
               // Started only after the provisional name is set; run side by side, a late e-mail
               // result could overwrite the name from the profile.
               fetchAccountProfile();
           });
}

void WindowsAgentPageState::fetchAccountProfile() {
    onCore([core = core_] { return core->fetchProfile(); },
           [this](std::exception_ptr error, std::optional<Json> profile) {
               // A failed fetch or an answer that is not an object leaves the name and colour
               // already shown.
               if (!error && profile && profile->is_object()) {
                   applyAccountProfile(*profile);
               }
           });
}

// Name and colour are handled independently, so an absent or mistyped field leaves its current
// value alone. Accepted values are also stored in the preferences, where
// loadWindowsProfileIdentity() finds them at the next start.
void WindowsAgentPageState::applyAccountProfile(const Json& profile) {
    auto* app = context_->app;
    const auto name = profile.find("displayName");
    if (name != profile.end() && name->is_string()) {
        const QString trimmed = fromUtf8(name->get<std::string>()).trimmed();
        if (!trimmed.isEmpty()) {
            app->setDisplayName(trimmed);
            app->preferences().setText(Preferences::kDisplayName, trimmed);
        }
    }
    const auto color = profile.find("avatarColor");
    if (color != profile.end() && color->is_number()) {
        // Truncated and clamped while still a double, because converting an out-of-range double to
        // int is undefined behaviour. For example 2.7 is cut to 2, -4 becomes 0, and too large a
        // number becomes the last colour index.
        const double whole =
            std::clamp(std::trunc(color->get<double>()), 0.0, double(PowerApp::kAvatarColors - 1));
        const int index = static_cast<int>(whole);
        app->setAvatarColor(index);
        app->preferences().setInteger(Preferences::kAvatarColor, index);
    }
}

void WindowsAgentPageState::checkPhonePairingRequests() {
    // Ticks are skipped until the secret is known, while an earlier check is in flight, and while
    // an approval is open.
    if (!context_ || disposed_ || !secret_ || checkingPairing_ || approvalOpen_) {
        return;
    }
    checkingPairing_ = true;
    // Addressed to the loopback address, not agentIp_, because the request goes to the agent on
    // this same PC.
    Device device{
        .name = pcName_.toStdString(),
        .agentIp = "127.0.0.1",
        .broadcast = broadcast_.toStdString(),
        .mac = mac_.toStdString(),
        .secret = *secret_,
        .remoteRelayUrl = "",
        .shutdownDelaySeconds = kShutdownDelaySeconds,
    };
    onCore([core = core_,
            device = std::move(device)] { return core->requestAction(device, "pairing-pending"); },
           [this](std::exception_ptr error, std::string answer) {
               // A failed check counts as no offer and shows nothing; the next tick tries again.
               // Ids already answered are passed in so that they are not offered twice.
               const auto offer =
                   error ? std::nullopt : firstUnhandledRequest(answer, handledPairingIds_);
               if (!offer) {
                   checkingPairing_ = false;
                   return;
               }
               // checkingPairing_ deliberately stays true on this path; finishApproval() clears
               // it. The id and the open flag are set before the signal, since answerPairing()
               // checks both.
               openRequestId_ = fromUtf8(offer->id);
               setApprovalOpen(true);
               emit approvalRequested(openRequestId_, fromUtf8(offer->line));
           });
}

// Request "42" with the code " 1234 " becomes "pairing-approve/42/1234": the typed code is
// trimmed, the id is passed on as it is.
void WindowsAgentPageState::approvePairing(const QString& requestId, const QString& code) {
    answerPairing(requestId, "pairing-approve/" + requestId.toStdString() + "/" +
                                 code.trimmed().toStdString());
}

void WindowsAgentPageState::denyPairing(const QString& requestId) {
    answerPairing(requestId, "pairing-deny/" + requestId.toStdString());
}

void WindowsAgentPageState::answerPairing(const QString& requestId, std::string action) {
    // Only the request the dialog was opened for, and only once.
    if (disposed_ || !approvalOpen_ || requestId != openRequestId_) {
        return;
    }
    // Cleared before the call goes out, so a repeated click with the same id no longer matches,
    // although approvalOpen_ stays true until the core replies.
    openRequestId_.clear();
    Device device{
        .name = pcName_.toStdString(),
        .agentIp = "127.0.0.1",
        .broadcast = broadcast_.toStdString(),
        .mac = mac_.toStdString(),
        .secret = secret_.value_or(""),
        .remoteRelayUrl = "",
        .shutdownDelaySeconds = kShutdownDelaySeconds,
    };
    onCore([core = core_, device = std::move(device),
            action = std::move(action)] { return core->requestAction(device, action); },
           [this, id = requestId.toStdString()](std::exception_ptr error, std::string) {
               if (error) {
                   // The request stays unhandled, so a later poll offers it again.
                   emit notice(QString::fromUtf8(kApproveFailure) + errorText(error));
               } else {
                   // Recorded after an approval and a denial alike, but only once the core has
                   // accepted the answer.
                   handledPairingIds_.insert(id);
               }
               // Needed after success and failure both; without it the guard in
               // checkPhonePairingRequests() would hold back all later polls.
               finishApproval();
           });
}

void WindowsAgentPageState::finishApproval() {
    setApprovalOpen(false);
    checkingPairing_ = false;
}

void WindowsAgentPageState::discoverPrograms() {
    if (!context_ || disposed_ || scanning_) {
        return;
    }
    setScanning(true);
    setStatus(QStringLiteral("Discovering apps and games from the ") +
              fromUtf8(context_->wording->startMenu) + QStringLiteral("…"));
    onCore(
        [core = core_] { return core->discoverPrograms(); },
        [this](std::exception_ptr error, DiscoveredPrograms found) {
            if (error) {
                setStatus(QStringLiteral("Could not discover apps: ") + errorText(error));
            } else {
                // Only the item list is moved out; the count is a member of its own and can still
                // be read for the message. On failure the existing items stay as they were.
                setLaunchItems(std::move(found.launchItems));
                setStatus(QStringLiteral("Found %1 shortcuts. They are available in the phone app.")
                              .arg(found.count));
            }
            // Lowered last and in both outcomes, so handlers of scanningChanged see the final
            // status, and a new scan can start after an error.
            setScanning(false);
        });
}

void WindowsAgentPageState::enableAutoStart() {
    if (!context_ || disposed_) {
        return;
    }
    onCore([core = core_] { return core->enableAutoStart(); },
           [this](std::exception_ptr error) {
               if (error) {
                   setStatus(QStringLiteral("Could not enable automatic startup: ") +
                             errorText(error));
               } else {
                   setStatus(QStringLiteral("The agent will start automatically ") +
                             fromUtf8(context_->wording->signInPhrase) + QStringLiteral("."));
               }
           });
}

void WindowsAgentPageState::setPageIndex(int index) {
    // Clamped before the comparison: 9 becomes 6 and -1 becomes 0, and asking for 9 while already
    // on page 6 emits nothing.
    index = std::clamp(index, 0, kLastPage);
    if (index != pageIndex_) {
        pageIndex_ = index;
        emit pageIndexChanged();
    }
}

void WindowsAgentPageState::setAppQuery(const QString& query) {
    setText(appQuery_, query, &WindowsAgentPageState::appQueryChanged);
}

// Builds a new list on each read, passing each item through its JSON form. QML gets a copy, so
// changing it there does not alter launchItems_.
QVariantList WindowsAgentPageState::launchItemsForQml() const {
    QVariantList list;
    for (const auto& item : launchItems_) {
        list.append(toVariant(item.toJson()));
    }
    return list;
}

QVariantList WindowsAgentPageState::collectionsForQml() const {
    QVariantList list;
    for (const auto& collection : collections_) {
        list.append(toVariant(collection.toJson()));
    }
    return list;
}

// Unlike the devices built for local requests, this one carries the real agentIp_ and the relay
// URL, since a phone has to reach the PC from outside. ready() guarantees that secret_ can be
// dereferenced.
std::optional<Device> WindowsAgentPageState::pairingDevice() const {
    if (!ready()) {
        return std::nullopt;
    }
    const std::string name = pcName_.toStdString();
    // Trimming the name serves only the blank test: "  " falls back to the host name, while " Desk
    // " is kept with its spaces.
    return Device{
        .name = text::trim(name).empty() ? core_->hostName() : name,
        .agentIp = agentIp_.toStdString(),
        .broadcast = text::trim(broadcast_.toStdString()),
        .mac = text::trim(mac_.toStdString()),
        .secret = *secret_,
        .remoteRelayUrl = remoteRelayUrl_.toStdString(),
        .shutdownDelaySeconds = kShutdownDelaySeconds,
    };
}

void WindowsAgentPageState::setStatus(const QString& status) {
    setText(status_, status, &WindowsAgentPageState::statusChanged);
}

void WindowsAgentPageState::setScanning(bool scanning) {
    if (scanning != scanning_) {
        scanning_ = scanning;
        emit scanningChanged();
    }
}

void WindowsAgentPageState::setApprovalOpen(bool open) {
    if (open != approvalOpen_) {
        approvalOpen_ = open;
        emit approvalOpenChanged();
    }
}

void WindowsAgentPageState::setPcName(const QString& name) {
    setText(pcName_, name, &WindowsAgentPageState::pcNameChanged);
}

// Stores the value before emitting, so handlers that read the property back get the new one.
// QString treats null and empty as equal, so clearing an empty field is silent.
void WindowsAgentPageState::setText(QString& field, const QString& value,
                                    void (WindowsAgentPageState::*changed)()) {
    if (field != value) {
        field = value;
        emit(this->*changed)();
    }
}

// The caller must take `before` ahead of any change to secret_ or agentIp_, or the transition goes
// unnoticed.
void WindowsAgentPageState::emitReadyIfChanged(bool before) {
    if (ready() != before) {
        emit readyChanged();
    }
}

}  // namespace tessaran::desktop
