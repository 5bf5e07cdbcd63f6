/*
 * Holds the state behind a profile page: name, avatar colour, theme, and the loading, saving and
 * error flags. load() looks up the signed-in user, shows the cached values, and then, if a service
 * is configured, fetches the profile and lays it over them. save() sends the page's values and
 * caches them once accepted, while setQuickTheme() stores a theme at once and sends it separately.
 * Both kinds of write go through one shared hold, so a theme picked during a save is sent after
 * it. Service calls run through the bridge, and their results arrive in completion callbacks.
 */
#include "app/desktop/account_pages/account_profile_state.hpp"

#include "app/account/readable_error.hpp"
#include "app/desktop/account_pages/profile_rules.hpp"
#include "app/desktop/shell/core_bridge.hpp"
#include "app/desktop/shell/gate_services.hpp"
#include "app/desktop/shell/power_app.hpp"

#include <QPointer>

#include <boost/asio/awaitable.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace tessaran::desktop {
namespace {

namespace asio = boost::asio;

QString modeText(ThemeMode mode) {
    const auto name = themeModeName(mode);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Without a context or gates the result is a default service; load() tests signedInUser before
// going on.
ProfileService serviceOf(const DesktopContext* context) {
    return context && context->gates ? profileServiceOf(*context->gates) : ProfileService{};
}

// The integer part of a JSON number, kept within int.
int wholeNumber(const Json& number) {
    // Clamping comes before the cast because converting a double outside int's range is undefined.
    // NaN would pass through clamp, so it is caught first. 3.9 gives 3, and 1e12 gives 2147483647.
    const double value = std::trunc(number.get<double>());
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

// The quick theme's write: the cached name and colour (not the page's unsaved edits) with the
// theme. The local choice stays whatever the service says.
void sendThemeWithCache(CoreBridge& bridge, PowerApp& app, const ProfileService& service,
                        ThemeMode theme) {
    const auto& preferences = app.preferences();
    // The cached name and colour are copied now, at the time of the call; only the user lookup
    // waits for the coroutine. A failure is dropped, since the theme is already stored locally.
    bridge.run(
        &app,
        [service, cached = preferences.text(Preferences::kDisplayName),
         color = preferences.integer(Preferences::kAvatarColor).value_or(0),
         theme = std::string(themeModeName(theme))]() -> asio::awaitable<void> {
            const QString name = startingDisplayName(cached, service.signedInUser());
            co_await service.saveProfile(name.toStdString(), color, theme);
        },
        [](std::exception_ptr) {});
}

}  // namespace

// The quick theme's write, held back while a save runs: it goes out when the save has ended, with
// the name and colour the save left in the cache, so that the service's last write holds those
// with the theme. It outlives the page, as the save does.
struct AccountProfileState::ThemeWriteHold {
    // References, not owners: the bridge and the app must outlive every holder of this object,
    // including the completion callback of a running save.
    CoreBridge& bridge;
    PowerApp& app;
    ProfileService service;
    int running = 0;
    // Only the latest pick is kept: dark and then light during one save sends light alone.
    std::optional<ThemeMode> picked = std::nullopt;

    void pick(ThemeMode theme) {
        if (running > 0) {
            picked = theme;
        } else {
            sendThemeWithCache(bridge, app, service, theme);
        }
    }

    // Each begin() needs exactly one end(), on failure as well; otherwise the count stays above
    // zero and later picks are never sent.
    void begin() { ++running; }

    void end() {
        if (--running == 0 && picked) {
            const ThemeMode theme = *picked;
            // Cleared before sending, so that the end of a later save does not send the same pick
            // again.
            picked.reset();
            sendThemeWithCache(bridge, app, service, theme);
        }
    }
};

AccountProfileState::AccountProfileState(QObject* parent)
    : AccountProfileState(DesktopContext::current() ? *DesktopContext::current() : DesktopContext{},
                          serviceOf(DesktopContext::current()), parent) {}

AccountProfileState::AccountProfileState(DesktopContext context, ProfileService service,
                                         QObject* parent)
    : QObject(parent), context_(std::move(context)), service_(std::move(service)) {
    // The parameters have been moved from, so the body reads the members. Starting with the app's
    // theme lets the page match it before load() has run.
    if (context_.app) {
        values_.themeMode = context_.app->themeMode();
    }
    // The hold exists only when both app and bridge do. save() and setQuickTheme() check for both
    // before they use it.
    if (context_.app && context_.bridge) {
        themeWrites_ = std::make_shared<ThemeWriteHold>(
            ThemeWriteHold{.bridge = *context_.bridge, .app = *context_.app, .service = service_});
    }
}

AccountProfileState::~AccountProfileState() = default;

// Like the other setters here, stores the value before emitting, so handlers read the new one, and
// stays silent when nothing changed.
void AccountProfileState::setName(const QString& name) {
    if (name != values_.displayName) {
        values_.displayName = name;
        emit nameChanged();
    }
}

QString AccountProfileState::initials() const {
    return profileInitials(values_.displayName);
}

int AccountProfileState::shownAvatarColor() const {
    // Clamped for display only; values_ keeps the index as it came, and save() sends that one.
    return PowerApp::clampAvatarColor(values_.avatarColor);
}

QString AccountProfileState::themeModeText() const {
    return modeText(values_.themeMode);
}

void AccountProfileState::editName(const QString& text) {
    const QString limited = firstGraphemes(text, kDisplayNameLimit);
    // When the cut text equals the stored name, this emits nothing, which is why the check below
    // emits by itself.
    setName(limited);
    if (limited != text) {
        // The field still shows the longer text; its binding takes the cut one back.
        emit nameChanged();
    }
}

void AccountProfileState::chooseAvatarColor(int index) {
    setAvatarColor(index);
}

void AccountProfileState::load() {
    if (!context_.bridge || !context_.app || !service_.signedInUser) {
        return;
    }
    // The work captures only the lookup function, not the page; the page is touched in the
    // completion callback alone.
    context_.bridge->run(
        this,
        [signedInUser = service_.signedInUser]()
            -> asio::awaitable<std::optional<account::FirebaseUser>> { co_return signedInUser(); },
        [this](std::exception_ptr error, std::optional<account::FirebaseUser> user) {
            // A failed lookup counts as nobody signed in, so the cached profile is still shown.
            loadLocal(error ? std::nullopt : user);
        });
}

// Fills the page from the preferences and the user, and passes name and colour on to the app,
// before any profile request is made.
void AccountProfileState::loadLocal(const std::optional<account::FirebaseUser>& user) {
    auto& app = *context_.app;
    const auto& preferences = app.preferences();
    const QString email = user ? QString::fromStdString(user->email) : QString();
    if (email != email_) {
        email_ = email;
        emit emailChanged();
    }
    setName(startingDisplayName(preferences.text(Preferences::kDisplayName), user));
    setAvatarColor(preferences.integer(Preferences::kAvatarColor).value_or(0));
    app.setDisplayName(shownDisplayName(values_.displayName));
    app.setAvatarColor(values_.avatarColor);
    setThemeMode(themeModeFromName(
        preferences.text(Preferences::kAppearanceMode).value_or(QString()).toStdString()));
    // Loading ends here, not after the fetch: the cached values are usable while the service is
    // still answering, or when it fails.
    setLoading(false);
    if (service_.configured()) {
        fetchProfile();
    }
}

void AccountProfileState::fetchProfile() {
    // The count of theme choices is remembered instead of the theme, so picking another theme and
    // then the first one again still counts as a choice. With a count of 0 at the start and one
    // pick meanwhile, 1 differs from 0 and the fetched theme is ignored.
    context_.bridge->run(
        this, [getProfile = service_.getProfile]() { return getProfile(); },
        [this, choicesBefore = themeChoices_](std::exception_ptr error, Json profile) {
            // The cached values stay when the profile cannot be fetched.
            if (!error && profile.is_object()) {
                applyProfile(profile, themeChoices_ != choicesBefore);
            }
        });
}

// A name or colour that is missing or of the wrong type leaves the current value in place, as does
// a blank name. A missing or mistyped theme is instead read as an empty mode name.
void AccountProfileState::applyProfile(const Json& profile, bool themeChosenMeanwhile) {
    const auto name = profile.find("displayName");
    if (name != profile.end() && name->is_string()) {
        const QString trimmed = QString::fromStdString(name->get<std::string>()).trimmed();
        if (!trimmed.isEmpty()) {
            setName(trimmed);
        }
    }
    const auto color = profile.find("avatarColor");
    if (color != profile.end() && color->is_number()) {
        setAvatarColor(wholeNumber(*color));
    }
    // A theme the user picked while the profile was on its way is newer than the service's.
    if (!themeChosenMeanwhile) {
        const auto theme = profile.find("theme");
        setThemeMode(themeModeFromName(theme != profile.end() && theme->is_string()
                                           ? theme->get<std::string>()
                                           : std::string()));
    }
    // Runs after all fields are merged, so the cache receives the fetched values together with
    // those that were kept.
    cacheAndApply(*context_.app, values_);
}

void AccountProfileState::save() {
    // A second save while one is running is ignored, so one page has at most one save under way.
    if (saving_ || !context_.bridge || !context_.app) {
        return;
    }
    setSaving(true);
    setError({});
    // Works on a copy: the trimmed name is what gets checked, sent and cached, while the field
    // keeps the text as typed.
    ProfileValues values = values_;
    values.displayName = values.displayName.trimmed();
    // editName() already cuts typed text, but names from the cache or the service reach values_
    // without passing through it.
    if (graphemeCount(values.displayName) > kDisplayNameLimit) {
        setError(QStringLiteral("Use 32 characters or fewer."));
        setSaving(false);
        return;
    }
    // With no service configured, saving is purely local and finishes within this call.
    if (!service_.configured()) {
        cacheAndApply(*context_.app, values);
        emit notice(QStringLiteral("Profile saved."));
        setSaving(false);
        return;
    }
    // The window outlives the page: an accepted save is applied even when the page is gone.
    QPointer<AccountProfileState> page(this);
    // Copied out because context_ belongs to the page and may be gone when the save completes.
    PowerApp* app = context_.app;
    // Comes before the request starts, so any theme picked from here on is held back.
    themeWrites_->begin();
    // The completion callback owns what it needs: a QPointer that turns null when the page is
    // destroyed, a copy of the values, and a share of the hold. The app is passed as the context
    // in place of the page, so the callback does not depend on the page.
    context_.bridge->run(
        app,
        [saveProfile = service_.saveProfile, name = values.displayName.toStdString(),
         color = values.avatarColor, theme = std::string(themeModeName(values.themeMode))]() {
            return saveProfile(name, color, theme);
        },
        [page, app, values, writes = themeWrites_](std::exception_ptr error, Json) mutable {
            if (!error) {
                // The theme in force now: one picked while the save ran stays.
                values.themeMode = page ? page->values_.themeMode : app->themeMode();
                // Must come before writes->end(), which may send a held theme with the name and
                // colour it reads from the preferences. In the opposite order that write would
                // carry the old name and undo the save on the service.
                cacheAndApply(*app, values);
            }
            // Reached on success and failure alike. After a failed save a held theme goes out with
            // the previously cached name and colour.
            writes->end();
            if (!page) {
                return;
            }
            if (error) {
                page->setError(page->readable(error));
            } else {
                emit page->notice(QStringLiteral("Profile saved."));
            }
            page->setSaving(false);
        });
}

void AccountProfileState::setQuickTheme(const QString& mode) {
    const ThemeMode chosen = themeModeFromName(mode.toStdString());
    // Counted even when the theme is unchanged, so a profile fetch already under way cannot
    // replace the user's choice.
    ++themeChoices_;
    setThemeMode(chosen);
    if (!context_.app) {
        return;
    }
    auto& app = *context_.app;
    // Stored locally first, whether or not a service is configured or its write succeeds.
    app.saveThemePreference(chosen);
    if (!context_.bridge || !service_.configured()) {
        return;
    }
    // Sends at once when no save is running; otherwise the pick waits for the save's end().
    themeWrites_->pick(chosen);
}

void AccountProfileState::setAvatarColor(int index) {
    if (index != values_.avatarColor) {
        values_.avatarColor = index;
        emit avatarColorChanged();
    }
}

void AccountProfileState::setThemeMode(ThemeMode mode) {
    if (mode != values_.themeMode) {
        values_.themeMode = mode;
        emit themeModeChanged();
    }
}

void AccountProfileState::setLoading(bool loading) {
    if (loading != loading_) {
        loading_ = loading;
        emit loadingChanged();
    }
}

void AccountProfileState::setSaving(bool saving) {
    if (saving != saving_) {
        saving_ = saving;
        emit savingChanged();
    }
}

void AccountProfileState::setError(const QString& error) {
    if (error != error_) {
        error_ = error;
        emit errorChanged();
    }
}

// serviceBaseUrl may be unset; an empty address is then passed along with the error.
QString AccountProfileState::readable(const std::exception_ptr& error) const {
    return QString::fromStdString(
        account::readable(error, service_.serviceBaseUrl ? service_.serviceBaseUrl() : ""));
}

}  // namespace tessaran::desktop
