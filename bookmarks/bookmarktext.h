#pragma once

#include <QString>

#include <optional>

namespace ortavina {

// A new bookmark's name: the title line, then the time in brackets ("Глава.(01:01)"), as one line
// of the settings file holds it.
QString bookmarkCaption(const QString& title, int ms);

// What a bookmark stores of its place: "fragment,ms".
QString bookmarkPositionText(int fragment, int ms);

struct BookmarkPlace {
    int fragment = 0;
    int resumeMs = 0; // one second before the stored time, never below 0
};

// The place to resume from a stored position text; nothing for a text without a comma (never
// written by the program). Text beyond 511 characters is ignored, as the stored buffer was.
std::optional<BookmarkPlace> parseBookmarkPosition(const QString& text);

} // namespace ortavina
