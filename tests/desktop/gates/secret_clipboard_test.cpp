// The secret clipboard: a copied secret leaves the clipboard 45 seconds after the last copy, or
// when the window ends, unless something else was copied since; where the system keeps a
// clipboard history, the copy is marked to stay out of it.
#include "app/desktop/gates/secret_clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tessaran::test {
namespace {

using namespace std::chrono_literals;

// Stands in for the timer: keeps what was scheduled, and runs it when the test says so.
struct ManualTimer {
    struct Entry {
        std::chrono::milliseconds delay;
        std::function<void()> action;
    };
    std::vector<Entry> scheduled;

    desktop::SecretClipboard::Schedule schedule() {
        return [this](std::chrono::milliseconds delay, std::function<void()> action) {
            scheduled.push_back({delay, std::move(action)});
        };
    }
};

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

TEST(SecretClipboard, ClearsTheSecretOnlyWhileTheClipboardStillHoldsIt) {
    struct Case {
        const char* name;
        // Runs between the copy and the end of its time; may copy again or end the guard.
        std::function<void(desktop::SecretClipboard&, ManualTimer&)> meanwhile;
        // Which scheduled clearings run, in order.
        std::vector<int> fired;
        QString left;
    };
    const auto copyElsewhere = [](const QString& text) {
        return [text](desktop::SecretClipboard&, ManualTimer&) {
            QGuiApplication::clipboard()->setText(text);
        };
    };
    const Case cases[] = {
        {"left untouched", nullptr, {0}, QString()},
        {"the user copied a text since",
         copyElsewhere(QStringLiteral("a note")),
         {0},
         QStringLiteral("a note")},
        {"the user copied the same text since",
         copyElsewhere(QStringLiteral("JBSWY3DPEHPK3PXP")),
         {0},
         QString()},
        {"copied again: the first time no longer counts",
         [](desktop::SecretClipboard& guard, ManualTimer&) {
             guard.copy(QStringLiteral("1a2b-3c4d\n5e6f-7a8b"));
         },
         {0},
         QStringLiteral("1a2b-3c4d\n5e6f-7a8b")},
        {"copied again: the second time clears",
         [](desktop::SecretClipboard& guard, ManualTimer&) {
             guard.copy(QStringLiteral("1a2b-3c4d\n5e6f-7a8b"));
         },
         {0, 1},
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        ManualTimer timer;
        desktop::SecretClipboard guard(timer.schedule());
        guard.copy(QStringLiteral("JBSWY3DPEHPK3PXP"));
        EXPECT_EQ(clipboardText(), QStringLiteral("JBSWY3DPEHPK3PXP"));
        ASSERT_EQ(timer.scheduled.size(), 1u);
        EXPECT_EQ(timer.scheduled[0].delay, 45s);
        if (c.meanwhile) {
            c.meanwhile(guard, timer);
        }
        for (const int index : c.fired) {
            ASSERT_LT(std::size_t(index), timer.scheduled.size());
            timer.scheduled[std::size_t(index)].action();
        }
        EXPECT_EQ(clipboardText(), c.left);
    }
}

TEST(SecretClipboard, ASecretStillOnTheClipboardGoesWhenTheWindowEnds) {
    ManualTimer timer;
    auto guard = std::make_unique<desktop::SecretClipboard>(timer.schedule());
    guard->copy(QStringLiteral("JBSWY3DPEHPK3PXP"));
    guard.reset();
    EXPECT_EQ(clipboardText(), QString());

    guard = std::make_unique<desktop::SecretClipboard>(timer.schedule());
    guard->copy(QStringLiteral("JBSWY3DPEHPK3PXP"));
    QGuiApplication::clipboard()->setText(QStringLiteral("a note"));
    guard.reset();
    EXPECT_EQ(clipboardText(), QStringLiteral("a note"));
}

// The Windows marks travel as Qt's custom Windows formats, each under its own name.
TEST(SecretClipboard, MarksTravelAsCustomWindowsFormatsBesideTheText) {
    static constexpr char kZero[4] = {};
    const std::vector<platform::ClipboardMark> marks{
        {"ExcludeClipboardContentFromMonitorProcessing", {kZero, 4}},
        {"CanIncludeInClipboardHistory", {kZero, 4}},
    };
    const auto data = desktop::secretClipboardData(QStringLiteral("JBSWY3DPEHPK3PXP"), marks);
    const auto windowsFormat = [](const char* name) {
        return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(name);
    };
    const QByteArray dwordZero(4, '\0');
    EXPECT_EQ(data->text(), QStringLiteral("JBSWY3DPEHPK3PXP"));
    EXPECT_EQ(data->data(windowsFormat("ExcludeClipboardContentFromMonitorProcessing")), dwordZero);
    EXPECT_EQ(data->data(windowsFormat("CanIncludeInClipboardHistory")), dwordZero);
    EXPECT_EQ(data->formats().size(), 3);
}

}  // namespace
}  // namespace tessaran::test
