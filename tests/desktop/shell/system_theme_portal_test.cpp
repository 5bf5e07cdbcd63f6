// The desktop portal's colour scheme, on a session bus of the test's own with a stand-in portal:
// its answer is taken (also from a portal that knows only the older Read), a portal that does not
// answer costs the window no more than the bound and leaves it light, and a change the portal
// announces later switches the theme.
#include "app/desktop/shell/system_theme_portal.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace tessaran::test {
namespace {

using namespace std::chrono_literals;

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");

// How the stand-in portal answers a read of the colour scheme.
enum class Answer { Scheme, OnlyRead, Never };

// The portal's Settings object: answers ReadOne with the scheme, or (OnlyRead) knows only Read,
// whose value carries one more variant, or (Never) keeps every call waiting. It runs on a thread
// of its own, so it answers while the window's thread waits for it.
class StandInPortal final : public QDBusVirtualObject {
public:
    StandInPortal(Answer answer, uint scheme) : answer_(answer), scheme_(scheme) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kSettings || answer_ == Answer::Never) {
            return answer_ == Answer::Never;
        }
        if (message.member() == QStringLiteral("ReadOne") && answer_ == Answer::Scheme) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(scheme_))));
        } else if (message.member() == QStringLiteral("Read")) {
            const QVariant inner = QVariant::fromValue(QDBusVariant(scheme_));
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        } else {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QStringLiteral("no")));
        }
        return true;
    }

private:
    const Answer answer_;
    const uint scheme_;
};

class PortalTheme : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        std::stringstream folders(path ? path : "/usr/bin:/bin");
        std::filesystem::path daemon;
        for (std::string folder; std::getline(folders, folder, ':') && daemon.empty();) {
            if (::access((std::filesystem::path(folder) / "dbus-daemon").c_str(), X_OK) == 0) {
                daemon = std::filesystem::path(folder) / "dbus-daemon";
            }
        }
        if (daemon.empty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        bus = std::make_unique<ChildProcess>(
            daemon,
            std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--print-address=1"},
            std::vector<std::string>{"PATH=/usr/bin:/bin"}, dir / "bus.out");
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (readFile(dir / "bus.out").find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        const std::string printed = readFile(dir / "bus.out");
        ASSERT_NE(printed.find('\n'), std::string::npos) << readFile(dir / "bus.out.err");
        address = QString::fromStdString(printed.substr(0, printed.find('\n')));
        portalThread.start();
    }

    void TearDown() override {
        for (const auto& name : names) {
            QDBusConnection::disconnectFromBus(name);
        }
        portalThread.quit();
        portalThread.wait();
        portals.clear();
    }

    QDBusConnection connect(const QString& name) {
        names.push_back(name);
        return QDBusConnection::connectToBus(address, name);
    }

    // The stand-in portal, holding the portal's name on the bus.
    QDBusConnection startPortal(Answer answer, uint scheme) {
        auto& portal = portals.emplace_back(std::make_unique<StandInPortal>(answer, scheme));
        portal->moveToThread(&portalThread);
        QDBusConnection connection = connect(QStringLiteral("portal"));
        EXPECT_TRUE(connection.registerVirtualObject(kPath, portal.get()));
        EXPECT_TRUE(connection.registerService(kPortal));
        return connection;
    }

    TempDir dir;
    std::unique_ptr<ChildProcess> bus;
    QString address;
    std::vector<QString> names;
    QThread portalThread;
    // Deleted once their thread has ended.
    std::vector<std::unique_ptr<StandInPortal>> portals;
};

TEST_F(PortalTheme, TheSchemeIsReadWithinTheBoundWhateverThePortalDoes) {
    struct Case {
        const char* what;
        bool portal;
        Answer answer;
        uint scheme;
        bool dark;
    };
    const std::vector<Case> cases = {
        {"dark from ReadOne", true, Answer::Scheme, 1, true},
        {"no preference", true, Answer::Scheme, 0, false},
        {"light", true, Answer::Scheme, 2, false},
        {"dark from an older portal's Read", true, Answer::OnlyRead, 1, true},
        {"no portal on the bus", false, Answer::Scheme, 1, false},
        {"a portal that never answers", true, Answer::Never, 1, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.portal) {
            startPortal(c.answer, c.scheme);
        }
        const QDBusConnection window = connect(QStringLiteral("window") + QString::number(++round));
        ASSERT_TRUE(window.isConnected());
        const auto started = std::chrono::steady_clock::now();
        const auto theme = desktop::makePortalTheme(window);
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(theme->dark(), c.dark);
        // A quarter of a second for the read, with room for a slow build.
        EXPECT_LT(waited, 1500ms);
        if (c.portal) {
            QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
            names.pop_back();
        }
    }
}

TEST_F(PortalTheme, AChangeThePortalAnnouncesSwitchesTheTheme) {
    QDBusConnection portalBus = startPortal(Answer::Scheme, 0);
    const auto theme = desktop::makePortalTheme(connect(QStringLiteral("window")));
    ASSERT_FALSE(theme->dark());
    QSignalSpy changed(theme.get(), &desktop::SystemTheme::darkChanged);

    const auto announce = [&](const QString& group, const QString& key, uint scheme) {
        auto signal =
            QDBusMessage::createSignal(kPath, kSettings, QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(scheme));
        ASSERT_TRUE(portalBus.send(signal));
    };
    // The subscription reaches the bus a moment after the theme is made (on the bus
    // connection's own thread), so the first change is announced until it is heard.
    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    const QString scheme = QStringLiteral("color-scheme");
    for (int round = 0; round < 50 && changed.isEmpty(); ++round) {
        announce(appearance, scheme, 1);
        changed.wait(200);
    }
    ASSERT_TRUE(theme->dark());
    changed.clear();

    // Another setting of the same group, or the scheme key of another group, would switch it
    // back to light if it were taken for the scheme; the portal's signals arrive in order.
    announce(appearance, QStringLiteral("accent-color"), 2);
    announce(QStringLiteral("org.example.other"), scheme, 2);
    announce(appearance, scheme, 1);
    announce(appearance, scheme, 2);
    ASSERT_TRUE(changed.wait(5000));
    QTest::qWait(300);
    EXPECT_FALSE(theme->dark());
    EXPECT_EQ(changed.count(), 1) << "another setting changed the theme";
}

}  // namespace
}  // namespace tessaran::test
