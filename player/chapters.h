#pragma once

#include <QString>
#include <QStringList>

namespace ortavina {

// A chapter is a run of consecutive catalogue entries in the same directory. Entries without a
// directory part neither end a run nor start one.

// The first entry after current whose directory differs from current's; -1 when there is none.
int nextChapterStart(const QStringList& files, int current);

// The first entry of the chapter before current's; -1 in the first chapter.
int previousChapterStart(const QStringList& files, int current);

// The first entry whose path contains name, both upper-cased; -1 when none does.
int findFragment(const QStringList& files, const QString& name);

} // namespace ortavina
