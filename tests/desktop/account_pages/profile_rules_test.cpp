// The profile page's text rules: initials by grapheme clusters, the name limit and where the
// starting name comes from.
#include "app/desktop/account_pages/profile_rules.hpp"

#include <gtest/gtest.h>

namespace tessaran::test {
namespace {

using desktop::firstGraphemes;
using desktop::graphemeCount;
using desktop::profileInitials;

// Leaving out displayName gives an account without a name, which makes the starting name fall
// through to the e-mail.
account::FirebaseUser signedIn(std::string email, std::string displayName = {}) {
    account::FirebaseUser user;
    user.uid = "u1";
    user.email = std::move(email);
    user.displayName = std::move(displayName);
    return user;
}

QString repeated(const QString& part, int times) {
    QString text;
    for (int i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

TEST(ProfileInitials, FirstClusterOfTheFirstTwoWords) {
    // Initials are upper-cased beyond ASCII too, tabs and line breaks separate words like spaces,
    // a third word is ignored, and text without any word gives a question mark.
    const std::vector<std::pair<QString, QString>> cases = {
        {"north star", "NS"},
        {"  north   star  ", "NS"},
        {"ada lovelace byron", "AL"},
        {"ada\tlovelace\nbyron", "AL"},
        {"grace", "G"},
        {"", "?"},
        {"    ", "?"},
        // A combining accent stays on its letter.
        {QString::fromUtf8("e\u0301lan vital"), QString::fromUtf8("E\u0301V")},
        // An emoji with a skin-tone modifier, a flag and a joined family are one character each.
        {QString::fromUtf8("\U0001F44D\U0001F3FD thumbs"),
         QString::fromUtf8("\U0001F44D\U0001F3FDT")},
        {QString::fromUtf8("\U0001F1E9\U0001F1EA berlin"),
         QString::fromUtf8("\U0001F1E9\U0001F1EAB")},
        {QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467 home"),
         QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467H")},
        {QString::fromUtf8("\u00F6zlem \u00E7elik"), QString::fromUtf8("\u00D6\u00C7")},
    };
    for (const auto& [text, initials] : cases) {
        EXPECT_EQ(profileInitials(text), initials) << text.toStdString();
    }
}

TEST(ProfileNameLimit, CountsUserPerceivedCharacters) {
    // A flag is two code points of two UTF-16 units each, so 32 flags have a QString size of 128
    // but count as 32.
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const QString accented = QString::fromUtf8("e\u0301");
    const std::vector<std::pair<QString, qsizetype>> cases = {
        {"", 0},
        {"quillarno", 9},
        {repeated(flag, 32), 32},
        {repeated(accented, 33), 33},
        {QString::fromUtf8("\U0001F44D\U0001F3FD"), 1},
    };
    for (const auto& [text, count] : cases) {
        EXPECT_EQ(graphemeCount(text), count) << text.toStdString();
    }
    // Cutting never splits a character.
    EXPECT_EQ(firstGraphemes(repeated(flag, 33), 32), repeated(flag, 32));
    // 40 accented letters take 80 UTF-16 units and the cut leaves 64. Cutting at 32 units would
    // keep only 16 letters.
    EXPECT_EQ(firstGraphemes(repeated(accented, 40), 32), repeated(accented, 32));
    // Text below the limit comes back whole, without padding.
    EXPECT_EQ(firstGraphemes("short", 32), "short");
}

TEST(ProfileStartingName, CacheThenFirebaseNameThenEmailThenNothing) {
    const auto named = signedIn("grace@example.com", "Grace H");
    const auto unnamed = signedIn("x@example.com");
    const auto noEmail = signedIn("");
    const std::vector<
        std::tuple<std::optional<QString>, std::optional<account::FirebaseUser>, QString>>
        cases = {
            {QString("Ada"), named, "Ada"},
            // A cached empty name is used as stored.
            {QString(""), named, ""},
            {std::nullopt, named, "Grace H"},
            {std::nullopt, unnamed, "x"},
            {std::nullopt, noEmail, ""},
            {std::nullopt, std::nullopt, ""},
        };
    for (const auto& [cached, user, expected] : cases) {
        EXPECT_EQ(desktop::startingDisplayName(cached, user), expected)
            << cached.value_or("<none>").toStdString();
    }
}

TEST(ProfileShownName, BlankShowsTheProductName) {
    EXPECT_EQ(desktop::shownDisplayName("  Ada  "), "Ada");
    // The product name is a matter of display only: the starting name above stays empty when
    // nothing is known, and the fallback is applied when it is shown. Blank text counts as empty
    // because the name is trimmed first.
    EXPECT_EQ(desktop::shownDisplayName("   "), "quillarno");
    EXPECT_EQ(desktop::shownDisplayName(""), "quillarno");
}

}  // namespace
}  // namespace tessaran::test
