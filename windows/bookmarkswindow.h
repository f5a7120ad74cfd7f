#pragma once

#include "bookmarks/bookmarklist.h"

#include <QPersistentModelIndex>
#include <QWidget>

#include <memory>

class QLabel;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class TZakl;
}

namespace ortavina {

class Beeper;

// Zakl, the bookmarks window. Its list is the only store of bookmarks while the program runs: each
// item's caption is the name, its data the position text "fragment,ms".
// The selected caption is shown in a hint at the mouse cursor half a second after a selection.
class TZakl : public QWidget {
    Q_OBJECT
public:
    // beeper confirms selections, activationBeeper the window's activation.
    TZakl(QWidget* owner, Beeper* beeper, Beeper* activationBeeper);
    ~TZakl() override;

    QTreeWidget* Bookmark() const;
    int Count() const;
    QTreeWidgetItem* Item(int index) const;
    QTreeWidgetItem* Selected() const;

    QTreeWidgetItem* InsertTop(const QString& caption, const QString& position);
    QTreeWidgetItem* Append(const QString& caption, const QString& position);
    void Delete(QTreeWidgetItem* item);
    static QString Caption(const QTreeWidgetItem* item);
    static QString PositionText(const QTreeWidgetItem* item);

    // Selects and focuses item 0, when there is one.
    void SelectFirst();
    // The in-place edit of a caption, in this window made the active one so that the listener
    // types into it; it ends, keeping what was typed, when the window loses the focus or hides.
    void EditCaption(QTreeWidgetItem* item);
    void EndEdit();
    // The caption's editor while one is open.
    QWidget* Editor() const;
    // Lays the single column out again for changed captions.
    void Refit();

    // Handlers.
    void BookmarkDblClick();
    void BookmarkSelectItem(QTreeWidgetItem* item, bool selected);
    void BookmarkMouseMove();
    void Timer1Timer();
    void FormActivate();
    void FormDeactivate();

    QLabel* HintWindow() const { return hintWindow_; }
    // The caption of the most recently selected bookmark.
    const QString& HintText() const { return hintText_; }
    QTimer* Timer1 = nullptr;

    // 1: beeps on selection and activation, and the focus does not follow the mouse.
    int SoundConfirm = 0;
    int Docked = 0;
    int DockOffset = 0;
    int HintCountdown = 0;
    int HintActive = 0;

    // How long the mouse rests on an item before it is selected.
    static constexpr int kHoverTimeMs = 400;

signals:
    // An accepted in-place edit of a caption.
    void captionEdited();
    // A double click on a bookmark: resume the selected one.
    void resumeRequested();
    // The list's context menu, at a global position.
    void menuRequested(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHot(QTreeWidgetItem* item);
    void beep();

    Beeper* beeper_;
    Beeper* activationBeeper_;
    std::unique_ptr<Ui::TZakl> ui_;
    QLabel* hintWindow_ = nullptr;
    QTimer* hover_ = nullptr;
    QPersistentModelIndex hot_;
    QString hintText_;
    QTreeWidgetItem* lastSelected_ = nullptr; // the selection last reported
};

// The window's list as the book's session works on it.
class ZaklBookmarks final : public BookmarkList {
public:
    explicit ZaklBookmarks(TZakl& zakl) : zakl_(zakl) {}
    int Count() const override;
    QString Caption(int index) const override;
    QString Position(int index) const override;
    void InsertTop(const QString& caption, const QString& position) override;
    void Append(const QString& caption, const QString& position) override;
    void Delete(int index) override;
    int Selected() const override;
    void SelectFirst() override;
    void Refit() override;
    void EditSelected() override;

private:
    TZakl& zakl_;
};

} // namespace ortavina
