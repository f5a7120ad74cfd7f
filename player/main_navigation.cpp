// Moving by fragment and by chapter, and finding a fragment by name.
#include "player/main.h"

#include "player/catalogue.h"

namespace ortavina {

// Needs no check of its own: on the last fragment the index equals FragmentCount, which
// OpenFragment turns down.
void TForm1::ToolButton8Click() {
    OpenFragment(CurrentFragment + 1);
}

void TForm1::ToolButton5Click() {
    if (CurrentFragment > 0)
        OpenFragment(CurrentFragment - 1);
}

// A chapter is a run of fragments in one directory; names without a directory are passed over.
// With a/1, a/2, b/1 and fragment 0 current, this opens fragment 2.
void TForm1::ToolButton13Click() {
    if (CurrentFragment >= FragmentCount - 1)
        return;
    const QString& current = FragmentFiles[CurrentFragment];
    if (!hasDirectory(current))
        return;
    const QString dir = directoryOf(current);
    for (int i = CurrentFragment + 1; i < FragmentCount; ++i) {
        if (!hasDirectory(FragmentFiles[i]))
            continue;
        if (directoryOf(FragmentFiles[i]) != dir) {
            OpenFragment(i);
            return;
        }
    }
}

// Goes to the first fragment of the previous chapter, not its last. With a/1, a/2, b/1, b/2 and
// fragment 3 current, k stops at 1 and start moves back to 0.
void TForm1::ToolButton14Click() {
    if (CurrentFragment <= 0 || CurrentFragment >= FragmentCount)
        return;
    const QString& current = FragmentFiles[CurrentFragment];
    if (!hasDirectory(current))
        return;
    const QString dir = directoryOf(current);
    int k = CurrentFragment - 1;
    for (; k >= 0; --k) {
        if (hasDirectory(FragmentFiles[k]) && directoryOf(FragmentFiles[k]) != dir)
            break;
    }
    if (k < 0)
        return; // already in the first chapter
    const QString previous = directoryOf(FragmentFiles[k]);
    int start = k;
    for (int m = k - 1; m >= 0; --m) {
        if (!hasDirectory(FragmentFiles[m]))
            continue; // neither ends the run nor starts it
        if (directoryOf(FragmentFiles[m]) != previous)
            break;
        start = m;
    }
    OpenFragment(start);
}

// Ignores case and accepts a match anywhere in the path; the first match wins, and -1 means none.
int TForm1::FindFragment(const QString& name) const {
    const QString wanted = name.toUpper();
    for (int i = 0; i < FragmentCount; ++i) {
        if (FragmentFiles[i].toUpper().contains(wanted))
            return i;
    }
    return -1;
}

} // namespace ortavina
