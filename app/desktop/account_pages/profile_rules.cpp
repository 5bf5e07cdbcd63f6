/*
 * Works out what a display name looks like on screen: how long it counts, where it may be cut,
 * which initials stand for it and which name a page starts from. Counting and cutting walk the
 * text through one shared boundary helper, so the two agree on what a character is. The functions
 * keep no state between calls.
 */
#include "app/desktop/account_pages/profile_rules.hpp"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tessaran::desktop {
namespace {

// The end of the first grapheme cluster at or after `from`.
qsizetype nextBoundary(QTextBoundaryFinder& finder, qsizetype from) {
    finder.setPosition(from);
    // The finder gives -1 once no boundary is left; using the text's size instead lets the loops
    // that walk with this helper end.
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? finder.string().size() : next;
}

QStringList words(const QString& text) {
    QStringList parts;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!current.isEmpty()) {
                parts.append(current);
                current.clear();
            }
        } else {
            current.append(c);
        }
    }
    // The last word has no space after it to close it, so it is added here.
    if (!current.isEmpty()) {
        parts.append(current);
    }
    return parts;
}

}  // namespace

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    for (qsizetype at = 0; at < text.size(); at = nextBoundary(finder, at)) {
        ++count;
    }
    return count;
}

QString firstGraphemes(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count && end < text.size(); ++i) {
        end = nextBoundary(finder, end);
    }
    return text.left(end);
}

QString profileInitials(const QString& text) {
    const QStringList parts = words(text.trimmed());
    if (parts.isEmpty()) {
        return QStringLiteral("?");
    }
    QString initials;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, parts.size()); ++i) {
        // Upper-casing may lengthen a cluster, as "ß" becomes "SS". "ada king lovelace" gives
        // "AK".
        initials += firstGraphemes(parts[i], 1).toUpper();
    }
    return initials;
}

QString shownDisplayName(const QString& name) {
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("quillarno") : trimmed;
}

QString startingDisplayName(const std::optional<QString>& cached,
                            const std::optional<account::FirebaseUser>& user) {
    if (cached) {
        return *cached;
    }
    if (!user) {
        return {};
    }
    if (!user->displayName.empty()) {
        return QString::fromStdString(user->displayName);
    }
    if (!user->email.empty()) {
        // Without an "@", find gives npos and substr keeps the whole text.
        return QString::fromStdString(user->email.substr(0, user->email.find('@')));
    }
    return {};
}

}  // namespace tessaran::desktop
