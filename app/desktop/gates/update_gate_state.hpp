#pragma once

#include "app/desktop/shell/desktop_context.hpp"
#include "app/updates/update_info.hpp"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace tessaran::desktop {

// The update gate's controller, shown to QML as UpdateGateState: the check at start and on
// request, the accepted update, and its download, verification and start. Every network and
// file step runs on the core thread.
class UpdateGateState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(bool updateRequired READ updateRequired NOTIFY updateChanged)
    Q_PROPERTY(QString requiredVersion READ requiredVersion NOTIFY updateChanged)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY updateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    // Made by QML: takes the window's context (checks nothing and shows its child without one).
    explicit UpdateGateState(QObject* parent = nullptr);
    UpdateGateState(DesktopContext context, QObject* parent = nullptr);

    bool checking() const { return checking_; }
    bool updateRequired() const { return update_.has_value(); }
    QString requiredVersion() const;
    QString releaseNotes() const;
    bool busy() const { return busy_; }
    bool hasProgress() const { return progress_.has_value(); }
    double progress() const { return progress_.value_or(0); }
    // "Starting secure download…" until a fraction exists, then "<received> of <size>".
    QString sizeText() const;
    QString statusText() const { return statusText_; }
    QString errorText() const { return errorText_; }

    // One update check; a manual one announces its outcome with notice.
    Q_INVOKABLE void checkForUpdate(bool manual = false);
    Q_INVOKABLE void downloadAndInstall();

signals:
    void checkingChanged();
    void updateChanged();
    void busyChanged();
    void progressChanged();
    void statusTextChanged();
    void errorTextChanged();
    void notice(const QString& text);

private:
    void setStatusText(const QString& text);
    void setErrorText(const QString& text);
    void setBusy(bool busy);

    DesktopContext context_;
    bool checking_ = true;
    std::optional<updates::UpdateInfo> update_;
    bool busy_ = false;
    std::optional<double> progress_;
    std::uint64_t receivedBytes_ = 0;
    QString statusText_;
    QString errorText_;
};

}  // namespace tessaran::desktop
