/*
 * Finds chapter boundaries and named entries in a flat list of paths, keeping nothing between
 * calls and answering with an index into the list or -1.
 */
#include "player/chapters.h"

#include "platform/nativepath.h"
#include "player/catalogue.h"

namespace ortavina {

int nextChapterStart(const QStringList& files, int current) {
    const int count = static_cast<int>(files.size());
    // The last entry has nothing after it, so it is refused together with an index out of range;
    // an empty list fails here too.
    if (current < 0 || current >= count - 1 || !hasDirectory(files[current]))
        return -1;
    const QString dir = directoryOf(files[current]);
    for (int i = current + 1; i < count; ++i) {
        if (hasDirectory(files[i]) && directoryOf(files[i]) != dir)
            return i;
    }
    return -1;
}

int previousChapterStart(const QStringList& files, int current) {
    const int count = static_cast<int>(files.size());
    if (current <= 0 || current >= count || !hasDirectory(files[current]))
        return -1;
    const QString dir = directoryOf(files[current]);
    int k = current - 1;
    for (; k >= 0; --k) {
        if (hasDirectory(files[k]) && directoryOf(files[k]) != dir)
            break;
    }
    if (k < 0)
        return -1; // already in the first chapter
    // k is the last entry of the earlier chapter, so the walk goes on back to its first. For a/1,
    // a/2, b/1 and current 2, k is 1 and start ends at 0.
    const QString previous = directoryOf(files[k]);
    int start = k;
    for (int m = k - 1; m >= 0; --m) {
        if (!hasDirectory(files[m]))
            continue;
        if (directoryOf(files[m]) != previous)
            break;
        start = m;
    }
    return start;
}

int findFragment(const QStringList& files, const QString& name) {
    const QString wanted = toLocalSeparators(name.toUpper());
    for (int i = 0; i < files.size(); ++i) {
        if (displayText(files[i]).toUpper().contains(wanted))
            return i;
    }
    return -1;
}

} // namespace ortavina
