#pragma once

#include "app/account/firebase_user.hpp"

#include <QString>

#include <optional>

namespace tessaran::desktop {

// The display name's limit, counted in user-perceived characters (grapheme clusters), the unit
// in which the name field counts and the initials cut.
inline constexpr int kDisplayNameLimit = 32;

qsizetype graphemeCount(const QString& text);
// The first `count` grapheme clusters of the text.
QString firstGraphemes(const QString& text, qsizetype count);

// The first grapheme cluster, upper-cased, of each of the first two words of the trimmed text;
// "?" when it has no words.
QString profileInitials(const QString& text);

// What the sidebar shows for a display name: the name trimmed, or "quillarno" when blank.
QString shownDisplayName(const QString& name);

// The name the profile starts from: the cached name as stored (even empty), else the signed-in
// user's display name, else the part of the e-mail before the first "@", else "".
QString startingDisplayName(const std::optional<QString>& cached,
                            const std::optional<account::FirebaseUser>& user);

}  // namespace tessaran::desktop
