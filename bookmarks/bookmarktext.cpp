/*
 * Turns a title and a playing time into a bookmark's two stored texts, and a stored position back
 * into a place to resume.
 */
#include "bookmarks/bookmarktext.h"

#include "bookmarks/settingsfile.h"
#include "player/leadingint.h"
#include "player/timetext.h"

namespace ortavina {

QString bookmarkCaption(const QString& title, int ms) {
    return settingsLine(title + QStringLiteral(".(") + formatTime(ms) + QLatin1Char(')'));
}

QString bookmarkPositionText(int fragment, int ms) {
    return QStringLiteral("%1,%2").arg(fragment).arg(ms);
}

std::optional<BookmarkPlace> parseBookmarkPosition(const QString& fullText) {
    const QString text = fullText.left(511);
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    // The last comma counts: "3,61000" resumes fragment 3 at 60000 ms, and "3,400" at 0.
    const int stored = parseLeadingInt(QStringView(text).sliced(comma + 1));
    return BookmarkPlace{parseLeadingInt(text), stored < 1000 ? 0 : stored - 1000};
}

} // namespace ortavina
