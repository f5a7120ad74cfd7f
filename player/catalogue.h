#pragma once

#include <QString>
#include <QStringList>

#include <limits>

namespace ortavina {

// Order of names on an ISO 9660 disc: upper-cased, the part before the last dot first, then the
// extension, each compared as if padded with blanks. Negative, zero or positive like strcmp.
int isoNameCompare(const QString& a, const QString& b);

// "mp3" or "MP3" as the last three characters, nothing else; no dot needed.
bool isFragmentName(const QString& name);

// Joins a folder and an entry name with one separator; an empty folder gives the name alone.
QString joinPath(const QString& folder, const QString& name);

// Appends the fragments under folder to files, depth first, each directory in disc order.
// Hidden names (a leading dot) are neither fragments nor walked; symbolic links never lead the
// walk back into a directory it has already entered, nor up into a folder that holds the book
// (a link to "/"). The walk stays on the book's own tree as its links reach it: no mount point
// inside the tree, no pseudo file system (/proc, /sys, /dev, ...). At most one stat per entry.
// With atMost, the walk ends once it has found that many: the first ones of the whole list.
void ScanFolder(const QString& folder, QStringList& files,
                qsizetype atMost = std::numeric_limits<qsizetype>::max());

QStringList BuildCatalogueList(const QString& folder,
                               qsizetype atMost = std::numeric_limits<qsizetype>::max());

// The text before the last separator; empty when the path has none.
QString directoryOf(const QString& path);
bool hasDirectory(const QString& path);

} // namespace ortavina
