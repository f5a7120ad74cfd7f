#pragma once

#include <QString>

namespace ortavina {

// A link address as a page wrote it, made a DOS path: percent escapes decoded; and when it has a
// "/", a leading "file://" dropped (and the "/" before a drive letter), "|" made ":" and "/"
// made "\". A file URL of an absolute path stays absolute.
QString HTMLToDos(const QString& address);

// What a click on a link does.
struct LinkDecision {
    enum Kind {
        Fragment, // look the path up among the fragments and play the one found
        Shell,    // hand the path to the desktop
        Ignored,  // nothing at all
    };
    Kind kind = Ignored;
    QString path; // the DOS path
};

// The longest converted address a link may have; longer ones do nothing.
inline constexpr int kMaxLinkPath = 1023;

// A path naming "MP3" or "mp3" anywhere (a folder included, and only in these two spellings) is a
// fragment link; any other goes to the desktop.
LinkDecision decideLink(const QString& address);

} // namespace ortavina
