/*
 * Drives the update gate for QML: it asks the core thread for an update check, keeps the accepted
 * update, and on request downloads and starts its installer. Work goes out through the bridge with
 * copies of what it needs, and results return to the Qt thread, where the members are changed and
 * their signals sent. A download needs an update accepted by an earlier check. Progress reports
 * and the final result share the bridge's queue, so the reports made before the end arrive before
 * it.
 */
#include "app/desktop/gates/update_gate_state.hpp"

#include "app/desktop/shell/core_bridge.hpp"
#include "app/desktop/shell/gate_services.hpp"
#include "app/updates/installer_download.hpp"
#include "app/updates/installer_start.hpp"
#include "app/updates/update_check.hpp"
#include "app/updates/update_size.hpp"
#include "app/updates/update_texts.hpp"

#include <boost/asio/awaitable.hpp>

#include <algorithm>

namespace tessaran::desktop {
namespace {

namespace asio = boost::asio;

// One progress report, carried to the Qt thread.
struct Progress {
    // Bytes received so far, shown against the update's full size by sizeText.
    std::uint64_t receivedBytes = 0;
    // Clamped to 0 through 1 only on arrival, so 1.2 would be stored as 1.0.
    double fraction = 0;
    std::string status;
};

}  // namespace

// The window's context is copied. Without one, an empty context with null gates takes its place,
// which keeps the gate idle.
UpdateGateState::UpdateGateState(QObject* parent)
    : UpdateGateState(DesktopContext::current() ? *DesktopContext::current() : DesktopContext{},
                      parent) {}

UpdateGateState::UpdateGateState(DesktopContext context, QObject* parent)
    : QObject(parent),
      context_(std::move(context)),
      statusText_(QString::fromUtf8(updates::kConnectingText)) {
    // checking_ starts out true and is otherwise cleared only when a check returns. Without gates
    // no check runs, so it would stay true forever.
    if (!context_.gates) {
        checking_ = false;
    }
}

QString UpdateGateState::requiredVersion() const {
    return update_ ? QString::fromStdString(update_->requiredVersion) : QString();
}

// Empty both without an update and for an accepted update that carries no notes.
QString UpdateGateState::releaseNotes() const {
    return update_ && update_->releaseNotes ? QString::fromStdString(*update_->releaseNotes)
                                            : QString();
}

// downloadAndInstall resets progress_, so a retry shows the starting text again until its first
// report.
QString UpdateGateState::sizeText() const {
    if (!progress_ || !update_) {
        return QStringLiteral("Starting secure download…");
    }
    return QString::fromStdString(updates::formatUpdateSize(receivedBytes_) + " of " +
                                  updates::formatUpdateSize(update_->sizeBytes));
}

void UpdateGateState::setStatusText(const QString& text) {
    if (text != statusText_) {
        statusText_ = text;
        emit statusTextChanged();
    }
}

void UpdateGateState::setErrorText(const QString& text) {
    if (text != errorText_) {
        errorText_ = text;
        emit errorTextChanged();
    }
}

void UpdateGateState::setBusy(bool busy) {
    if (busy != busy_) {
        busy_ = busy;
        emit busyChanged();
    }
}

// Does nothing without gates. The base URL and limits are captured by value, so the operation on
// the core thread never touches this object.
void UpdateGateState::checkForUpdate(bool manual) {
    if (!context_.gates) {
        return;
    }
    context_.bridge->run(
        this,
        [baseUrl = context_.gates->serviceBaseUrl(), limits = context_.gates->updateCheckLimits]()
            -> asio::awaitable<updates::UpdateCheckOutcome> {
            return updates::checkForUpdate(baseUrl, limits);
        },
        [this, manual](std::exception_ptr error, updates::UpdateCheckOutcome outcome) {
            // An outcome that is not accepted leaves update_ alone, so a later failed check does
            // not withdraw an update found earlier.
            if (!error && outcome.kind == updates::UpdateCheckOutcome::Kind::Accepted &&
                outcome.update) {
                update_ = outcome.update;
                emit updateChanged();
            }
            if (const auto text =
                    error ? std::nullopt : updates::updateCheckNotice(outcome, manual)) {
                emit notice(QString::fromStdString(*text));
            }
            // Only the first finished check changes this flag, as nothing sets it back to true;
            // later checks run without showing as checking.
            if (checking_) {
                checking_ = false;
                emit checkingChanged();
            }
        });
}

// Ignored without an accepted update or while a download is under way, so two installers are never
// fetched at once.
void UpdateGateState::downloadAndInstall() {
    if (!context_.gates || !update_ || busy_) {
        return;
    }
    setBusy(true);
    setErrorText({});
    // What an earlier attempt left is cleared before the new one starts, so its fraction and byte
    // count do not show up in the retry.
    progress_.reset();
    receivedBytes_ = 0;
    emit progressChanged();
    setStatusText(QString::fromUtf8(updates::kConnectingText));
    auto onProgress = context_.bridge->toReceiver<Progress>(this, [this](Progress progress) {
        receivedBytes_ = progress.receivedBytes;
        progress_ = std::clamp(progress.fraction, 0.0, 1.0);
        emit progressChanged();
        setStatusText(QString::fromStdString(progress.status));
    });
    // The update is copied because a check may replace update_ while the download runs. The runner
    // is bound directly, not through this object, so it must outlive the operation.
    context_.bridge->run(
        this,
        [update = *update_, onProgress,
         &runner = context_.gates->runner]() -> asio::awaitable<void> {
            // The awaitable is made apart from the co_await: a handler made inside that
            // expression would be destroyed twice by GCC 12.
            updates::DownloadProgressHandler handler =
                [onProgress](const updates::DownloadProgress& progress) {
                    onProgress(Progress{progress.receivedBytes, progress.fraction,
                                        std::string(progress.status)});
                };
            auto download = updates::downloadWindowsInstaller(update.downloadUrl, update.sha256,
                                                              update.sizeBytes, std::move(handler));
            const auto installer = co_await std::move(download);
            // Reached only once the download has returned without throwing. An exception from
            // either step ends up in the completion handler below.
            updates::startWindowsInstaller(installer, runner);
        },
        [this](std::exception_ptr error) {
            // On success busy_ stays set, which blocks another download while the window is
            // ending.
            if (!error) {
                if (context_.gates->endWindow) {
                    context_.gates->endWindow(0);
                }
                return;
            }
            setErrorText(QString::fromStdString(updates::installFailureText(error)));
            // Clearing busy_ allows a retry; update_ is still held.
            setBusy(false);
        });
}

}  // namespace tessaran::desktop
