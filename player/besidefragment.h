#pragma once

#include <QString>

namespace ortavina {

// path with everything from its last "." replaced by ext (".htm", ".txt"); a null string when
// the path has no "." at all. The dot may lie in a directory name.
QString replaceLastExtension(const QString& path, const QString& ext);

// The fragment's own page as it lies on disk: the ".htm" beside it, its name matched without regard
// to case when it is not there as written; a null string when it has none.
QString ownPageFor(const QString& fragmentPath);

// The page the illustrations window shows for a fragment: the ".htm" beside it when that
// exists, else the help page; a null string (keep the page shown) for a path without a dot.
QString illustrationPageFor(const QString& fragmentPath);

inline const QString kHelpPage = QStringLiteral("help.htm");

} // namespace ortavina
