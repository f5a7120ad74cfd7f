#pragma once

#include <QWidget>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class TZakl;
}

namespace ortavina {

class TForm1;

// The bookmarks window. Its list is the only store of bookmarks while the program runs: each
// item's caption is the name, its hidden second column the position text "fragment,ms".
class TZakl : public QWidget {
    Q_OBJECT
public:
    explicit TZakl(TForm1* owner);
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
    // Lays the single column out again for changed captions.
    void Refit();

    // Resumes playback from the selected bookmark.
    void BookmarkDblClick();

    int Docked = 0;
    int DockOffset = 0;

private:
    TForm1* form_;
    std::unique_ptr<Ui::TZakl> ui_;
};

} // namespace ortavina
