// The texts of the security page: dates in local time, the PC and phone lines and a phone's
// details.
#include "app/desktop/account_pages/security_texts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tessaran::test {
namespace {

namespace texts = desktop::security_texts;
using account::LinkedPc;
using account::RemoteClient;
using account::ServiceTime;
using namespace std::chrono_literals;

// Runs the test in a fixed time zone two hours east of UTC, without daylight saving.
class SecurityTexts : public ::testing::Test {
protected:
    // The C library keeps the zone for the whole process, so the old value must be put aside
    // before it is replaced. It is copied into a string because the pointer from getenv may stop
    // being valid once setenv runs. In the POSIX notation the sign is the offset added to local
    // time to reach UTC, so "XST-2" is two hours east, and tzset makes the library read the new
    // value.
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) {
            savedZone_ = zone;
        }
        ::setenv("TZ", "XST-2", 1);
        ::tzset();
    }
    // Puts the process back as it was, so that tests run later in the same program see their own
    // zone. A variable that was missing is removed again rather than set to an empty text, which
    // the C library does not treat as unset.
    void TearDown() override {
        if (savedZone_) {
            ::setenv("TZ", savedZone_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, which is not the same as being set to an empty text.
    std::optional<std::string> savedZone_;
};

// 2024-05-01 16:04:09.750 UTC.
constexpr ServiceTime kMay1{1714579449750ms};

// Both functions give the same text for an instant after the epoch. They part at zero and below,
// where dateTime still writes a date and when answers "Never".
TEST_F(SecurityTexts, DateTimesInLocalTimeAndNeverForTheEpoch) {
    // One millisecond is the smallest time that counts as a real one. Minus 86400000 ms is exactly
    // a day before the epoch, midnight UTC on 1969-12-31, so the local text reads 02:00:00. The
    // last case is 22:59:59 UTC on 2023-12-31, and the two hours carry it over the year's end.
    const struct {
        ServiceTime time;
        const char* dateTime;
        const char* when;
    } cases[] = {
        {kMay1, "2024-05-01 18:04:09", "2024-05-01 18:04:09"},  // fraction dropped, not rounded
        {ServiceTime{1ms}, "1970-01-01 02:00:00", "1970-01-01 02:00:00"},
        {ServiceTime{}, "1970-01-01 02:00:00", "Never"},
        {ServiceTime{-86400000ms}, "1969-12-31 02:00:00", "Never"},
        {ServiceTime{1704063599000ms}, "2024-01-01 00:59:59", "2024-01-01 00:59:59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(texts::dateTime(c.time), c.dateTime) << c.time.time_since_epoch().count();
        EXPECT_EQ(texts::when(c.time), c.when) << c.time.time_since_epoch().count();
    }
}

TEST_F(SecurityTexts, PcLines) {
    // The two flags and times are changed on this same object below, so the second half differs
    // from the first only in online and linkedAt.
    LinkedPc pc{"pc-1", "Desk PC", kMay1, true};
    EXPECT_EQ(texts::pcStatus(pc), "App open - remote control ready");
    EXPECT_EQ(texts::pcLinked(pc), "Linked 2024-05-01 18:04:09");
    pc.online = false;
    // The linking date goes through the plain date form: zero gives 1970-01-01 02:00:00 here,
    // where a phone's last-seen time would give "Never".
    pc.linkedAt = ServiceTime{};
    EXPECT_EQ(texts::pcStatus(pc), "App closed - remote control unavailable");
    EXPECT_EQ(texts::pcLinked(pc), "Linked 1970-01-01 02:00:00") << "a date even for the epoch";
}

// Each row fixes the order of precedence: removed beats online, and online beats the last-seen
// time. The platform is compared exactly, so "windows" gets the laptop icon while "Windows" and an
// empty platform fall back to the phone icon.
TEST_F(SecurityTexts, PhoneLines) {
    const struct {
        const char* platform;
        bool removed;
        bool online;
        ServiceTime lastSeen;
        const char* icon;
        const char* tone;
        const char* subtitle;
        const char* status;
    } cases[] = {
        {"android", false, false, kMay1, "phone", "plain", "Last seen 2024-05-01 18:04:09",
         "Allowed - can control from outside when online"},
        {"android", false, false, ServiceTime{}, "phone", "plain", "Last seen Never",
         "Allowed - can control from outside when online"},
        {"windows", false, true, kMay1, "laptop", "online", "Connected now",
         "Connected now - can control from outside"},
        {"", true, false, kMay1, "phone", "removed", "Removed - remote control blocked",
         "Removed - remote control blocked"},
        // A removed phone that is still marked online is shown as removed.
        {"windows", true, true, kMay1, "laptop", "removed", "Removed - remote control blocked",
         "Removed - remote control blocked"},
        {"Windows", false, false, kMay1, "phone", "plain", "Last seen 2024-05-01 18:04:09",
         "Allowed - can control from outside when online"},
    };
    for (const auto& c : cases) {
        // A new object for each row keeps a value of one case from leaking into the next. Fields
        // that are not set here keep their defaults and must not affect the four texts.
        RemoteClient phone;
        phone.id = "abc";
        phone.platform = c.platform;
        phone.removed = c.removed;
        phone.online = c.online;
        phone.lastSeen = c.lastSeen;
        // The rows share one set of assertions, so the trace names the platform and flags of the
        // row that failed.
        SCOPED_TRACE(std::string(c.platform) + (c.removed ? " removed" : "") +
                     (c.online ? " online" : ""));
        EXPECT_EQ(texts::phoneIcon(phone), c.icon);
        EXPECT_EQ(texts::phoneTone(phone), c.tone);
        EXPECT_EQ(texts::phoneSubtitle(phone), c.subtitle);
        EXPECT_EQ(texts::phoneStatus(phone), c.status);
    }
}

// The separator belongs to the pair and not to either part: it appears only when platform and
// version are both present, and two empty parts give an empty text.
TEST_F(SecurityTexts, SystemJoinsWhatIsThere) {
    const struct {
        const char* platform;
        const char* osVersion;
        const char* system;
    } cases[] = {
        {"android", "15", "android - 15"},
        {"android", "", "android"},
        {"", "15", "15"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        RemoteClient phone;
        phone.platform = c.platform;
        phone.osVersion = c.osVersion;
        EXPECT_EQ(texts::phoneSystem(phone), c.system) << c.platform << "|" << c.osVersion;
    }
}

// Cutting only shortens: five characters and exactly eight come back unchanged, 32 are reduced to
// the first eight, and an empty id stays empty without any padding.
TEST_F(SecurityTexts, DeviceIdCutToEight) {
    EXPECT_EQ(texts::shortId("ab3d5"), "ab3d5");
    EXPECT_EQ(texts::shortId("12345678"), "12345678");
    EXPECT_EQ(texts::shortId("0123456789abcdef0123456789abcdef"), "01234567");
    EXPECT_EQ(texts::shortId(""), "");
}

TEST_F(SecurityTexts, DetailRowsOfAFullPhone) {
    // Designated initialisers must follow the order in which the struct declares its fields, so a
    // new field has to be added at its matching place.
    RemoteClient phone{.id = "0123456789abcdef0123456789abcdef",
                       .name = "Pixel",
                       .platform = "android",
                       .model = "Pixel 8",
                       .osVersion = "15",
                       .appVersion = "2.7.26",
                       .firstSeen = ServiceTime{1704063599000ms},
                       .lastSeen = kMay1,
                       .lastIp = "203.0.113.9",
                       .removed = false,
                       .online = true};
    // Comparing whole vectors checks labels, values and row order together. The phone is online,
    // yet its "Last seen" row still carries the date; only the subtitle replaces that time with
    // "Connected now".
    EXPECT_EQ(texts::detailRows(phone), (std::vector<texts::DetailRow>{
                                            {"Name", "Pixel"},
                                            {"Status", "Connected now - can control from outside"},
                                            {"System", "android - 15"},
                                            {"Model", "Pixel 8"},
                                            {"App version", "2.7.26"},
                                            {"First seen", "2024-01-01 00:59:59"},
                                            {"Last seen", "2024-05-01 18:04:09"},
                                            {"Last network", "203.0.113.9"},
                                            {"Device ID", "01234567"},
                                        }));
}

TEST_F(SecurityTexts, DetailRowsLeaveOutEmptyOptionalOnes) {
    // Name, model, versions, address and both times are left at their defaults, so this shows
    // which rows have a fallback. The name becomes "Phone" and the times become "Never", while
    // model, app version and network lose their rows. The system row stays even though its value
    // is empty.
    RemoteClient phone;
    phone.id = "ab3d5";
    phone.removed = true;
    EXPECT_EQ(texts::detailRows(phone), (std::vector<texts::DetailRow>{
                                            {"Name", "Phone"},
                                            {"Status", "Removed - remote control blocked"},
                                            {"System", ""},
                                            {"First seen", "Never"},
                                            {"Last seen", "Never"},
                                            {"Device ID", "ab3d5"},
                                        }));
}

}  // namespace
}  // namespace tessaran::test
