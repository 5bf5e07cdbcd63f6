#pragma once

#include "app/account/remote_client.hpp"
#include "app/desktop/shell/desktop_context.hpp"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <exception>
#include <optional>
#include <vector>

namespace tessaran::desktop {

// The security page's controller, shown to QML as SecuritySettingsState: the PCs linked to the
// account, and in the admin view (this window runs on a PC of the account) the phones allowed to
// control this PC, with the account service calls that change them, all made on the core thread.
// Made and destroyed with the page; results arriving after that are dropped.
//
// Each PC is a map of id, name, online, status and linked; each phone a map of id, name, removed,
// online, icon, tone, subtitle and rows (label and value maps of its details).
class SecuritySettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString accountName READ accountName NOTIFY accountNameChanged)
    Q_PROPERTY(bool pcsLoaded READ pcsLoaded NOTIFY pcsChanged)
    Q_PROPERTY(QVariantList pcs READ pcs NOTIFY pcsChanged)
    Q_PROPERTY(QString pcsError READ pcsError NOTIFY pcsErrorChanged)
    Q_PROPERTY(bool adminView READ adminView NOTIFY adminViewChanged)
    Q_PROPERTY(bool phonesLoaded READ phonesLoaded NOTIFY phonesChanged)
    Q_PROPERTY(QVariantList activePhones READ activePhones NOTIFY phonesChanged)
    Q_PROPERTY(QVariantList removedPhones READ removedPhones NOTIFY phonesChanged)
    Q_PROPERTY(QString phonesError READ phonesError NOTIFY phonesErrorChanged)

public:
    // Made by QML: takes the window's context (stays empty without one).
    explicit SecuritySettingsState(QObject* parent = nullptr);
    SecuritySettingsState(DesktopContext context, QObject* parent = nullptr);

    // The signed-in user's e-mail, or "Signed in" for a user without one; empty until known.
    QString accountName() const { return accountName_; }
    bool pcsLoaded() const { return linkedPcs_.has_value(); }
    QVariantList pcs() const;
    QString pcsError() const { return pcsError_; }
    bool adminView() const { return adminView_; }
    bool phonesLoaded() const { return phones_.has_value(); }
    QVariantList activePhones() const;
    QVariantList removedPhones() const;
    QString phonesError() const { return phonesError_; }

    // The lists as the service gave them; nothing while not loaded.
    const std::optional<std::vector<account::LinkedPc>>& linkedPcs() const { return linkedPcs_; }
    const std::optional<std::vector<account::RemoteClient>>& phones() const { return phones_; }

    // Loads the PCs, decides the admin view, then loads the phones in it.
    Q_INVOKABLE void refresh();
    // Each refreshes on success and sets its section's error on failure.
    Q_INVOKABLE void unlink(const QString& pcId);
    Q_INVOKABLE void removeClient(const QString& phoneId);
    Q_INVOKABLE void restoreClient(const QString& phoneId);
    // Turns two-step verification off with a current or recovery code (trimmed); ends with
    // resetFinished, an empty error on success.
    Q_INVOKABLE void reset(const QString& code);
    // Forgets the offline proof and signs out; the sign-in gate then shows the sign-in page.
    Q_INVOKABLE void signOutEverywhere();

signals:
    void accountNameChanged();
    void pcsChanged();
    void pcsErrorChanged();
    void adminViewChanged();
    void phonesChanged();
    void phonesErrorChanged();
    void resetFinished(const QString& error);

private:
    void loadAccountName();
    // The three steps of a refresh; a newer refresh drops the rest of an older one.
    void decideAdminView(int generation);
    void loadPhones(int generation);
    void setPcsError(const QString& error);
    void setPhonesError(const QString& error);
    QString readable(const std::exception_ptr& error) const;
    QVariantList phoneMaps(bool removed) const;

    DesktopContext context_;
    QString accountName_;
    std::optional<std::vector<account::LinkedPc>> linkedPcs_;
    QString pcsError_;
    bool adminView_ = false;
    std::optional<std::vector<account::RemoteClient>> phones_;
    QString phonesError_;
    int generation_ = 0;
};

}  // namespace tessaran::desktop
