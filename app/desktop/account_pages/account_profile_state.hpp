#pragma once

#include "app/core/json.hpp"
#include "app/desktop/account_pages/profile_service.hpp"
#include "app/desktop/account_pages/profile_values.hpp"
#include "app/desktop/shell/desktop_context.hpp"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tessaran::desktop {

// The profile and appearance page's controller, shown to QML as AccountProfileState: the name
// field's text, the chosen avatar colour and theme, the loading and saving flags and the last
// save failure. The account service calls run on the core thread; a result that comes back after
// the page is gone changes nothing on screen, but an accepted save still reaches the window and
// the cache.
class AccountProfileState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY nameChanged)
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    Q_PROPERTY(int avatarColor READ avatarColor NOTIFY avatarColorChanged)
    Q_PROPERTY(int shownAvatarColor READ shownAvatarColor NOTIFY avatarColorChanged)
    Q_PROPERTY(QString themeMode READ themeModeText NOTIFY themeModeChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    // Made by QML: takes the window's context (stays idle without one).
    explicit AccountProfileState(QObject* parent = nullptr);
    AccountProfileState(DesktopContext context, ProfileService service, QObject* parent = nullptr);
    ~AccountProfileState() override;

    QString name() const { return values_.displayName; }
    void setName(const QString& name);
    QString initials() const;
    QString email() const { return email_; }
    int avatarColor() const { return values_.avatarColor; }
    int shownAvatarColor() const;
    ThemeMode themeMode() const { return values_.themeMode; }
    QString themeModeText() const;
    bool loading() const { return loading_; }
    bool saving() const { return saving_; }
    QString error() const { return error_; }

    // The name field's edit: the text cut to the limit.
    Q_INVOKABLE void editName(const QString& text);
    // A swatch click: shown on the page, applied to the window only by saving.
    Q_INVOKABLE void chooseAvatarColor(int index);

    // The cached values, then the service's profile when a service is configured.
    Q_INVOKABLE void load();
    // Checks the name, sends the profile, then applies and caches it with the theme in force when
    // it ends; ends with notice on success or error set.
    Q_INVOKABLE void save();
    // Switches and stores the theme at once, then sends it with the cached name and colour (once
    // a running save has ended, with what that save cached).
    Q_INVOKABLE void setQuickTheme(const QString& mode);

signals:
    void nameChanged();
    void emailChanged();
    void avatarColorChanged();
    void themeModeChanged();
    void loadingChanged();
    void savingChanged();
    void errorChanged();
    void notice(const QString& text);

private:
    void loadLocal(const std::optional<account::FirebaseUser>& user);
    void fetchProfile();
    void applyProfile(const Json& profile, bool themeChosenMeanwhile);
    void setAvatarColor(int index);
    void setThemeMode(ThemeMode mode);
    void setLoading(bool loading);
    void setSaving(bool saving);
    void setError(const QString& error);
    QString readable(const std::exception_ptr& error) const;

    DesktopContext context_;
    ProfileService service_;
    ProfileValues values_;
    QString email_;
    bool loading_ = true;
    bool saving_ = false;
    QString error_;
    // Counts the user's theme picks, so a profile fetched before the last one keeps it.
    int themeChoices_ = 0;
    struct ThemeWriteHold;
    std::shared_ptr<ThemeWriteHold> themeWrites_;
};

}  // namespace tessaran::desktop
