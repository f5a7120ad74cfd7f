#pragma once

#include <QString>

namespace ortavina {

// A book's bookmarks as the bookmarks window lists them, newest (index 0) first: each a caption
// and a position text "fragment,ms". The window's list is their only store while the program runs.
class BookmarkList {
public:
    virtual ~BookmarkList() = default;
    virtual int Count() const = 0;
    virtual QString Caption(int index) const = 0;
    virtual QString Position(int index) const = 0;
    virtual void InsertTop(const QString& caption, const QString& position) = 0;
    virtual void Append(const QString& caption, const QString& position) = 0;
    virtual void Delete(int index) = 0;
    // The selected bookmark's index, -1 when none is selected.
    virtual int Selected() const = 0;
    // Selects and focuses the newest bookmark, when there is one.
    virtual void SelectFirst() = 0;
    // Lays the list out again for changed captions.
    virtual void Refit() = 0;
    // Opens the selected caption for editing in place, where the list can be seen.
    virtual void EditSelected() = 0;
};

} // namespace ortavina
