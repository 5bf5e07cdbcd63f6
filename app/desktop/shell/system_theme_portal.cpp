#include "app/desktop/shell/system_theme_portal.hpp"

#include <QDBusMessage>
#include <QDBusVariant>

#include <utility>

namespace tessaran::desktop {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// The answer is awaited before the first frame, so a portal that does not answer quickly
// leaves the window light rather than late.
constexpr int kAnswerWaitMs = 250;
constexpr uint kPreferDark = 1;

// Read wraps the value in one more variant than ReadOne does.
QVariant unwrapped(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

class PortalTheme final : public SystemTheme {
    Q_OBJECT
public:
    explicit PortalTheme(QDBusConnection bus) {
        if (!bus.isConnected()) {
            return;
        }
        // The slot's argument types must be known before the subscription parses them; in a
        // process that has not yet marshalled a variant, connect() refuses the slot otherwise.
        qRegisterMetaType<QDBusVariant>();
        // Subscribed without naming the portal: naming it would make the bus connection look up
        // the portal's owner first, a call that waits without a bound on the window's thread. Any
        // program of the session may then send this signal; all it can change is light or dark.
        bus.connect(QString(), kPath, kInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
        for (const auto* method : {"ReadOne", "Read"}) {
            auto call =
                QDBusMessage::createMethodCall(kService, kPath, kInterface, QLatin1String(method));
            call << kNamespace << kKey;
            const QDBusMessage answer = bus.call(call, QDBus::Block, kAnswerWaitMs);
            if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
                apply(answer.arguments().constFirst());
                return;
            }
            // Portals before version 2 know only Read; anything else will not answer either.
            if (answer.errorName() != QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
                return;
            }
        }
    }

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
        if (group == kNamespace && key == kKey) {
            apply(value.variant());
        }
    }

private:
    void apply(const QVariant& value) {
        bool ok = false;
        const uint scheme = unwrapped(value).toUInt(&ok);
        setDark(ok && scheme == kPreferDark);
    }
};

}  // namespace

std::unique_ptr<SystemTheme> makePortalTheme(QDBusConnection bus) {
    return std::make_unique<PortalTheme>(std::move(bus));
}

std::unique_ptr<SystemTheme> makeSystemTheme() {
    return makePortalTheme(QDBusConnection::sessionBus());
}

}  // namespace tessaran::desktop

#include "system_theme_portal.moc"
