/*
 * Shows bookmarks as rows of a two-column tree and hands a double click to the main form, which
 * does the resuming. The rows hold the data themselves, so callers add, read and delete tree items
 * directly, with index 0 at the top.
 */
#include "bookmarks/srcbook.h"

#include "ui_zakl.h"

#include "app/application.h"
#include "player/main.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace ortavina {

TZakl::TZakl(TForm1* owner)
    : QWidget(owner, Qt::Window), form_(owner), ui_(std::make_unique<Ui::TZakl>()) {
    ui_->setupUi(this);
    ui_->Bookmark->setColumnHidden(1, true);
    // The last column is the hidden one, so the caption column is made to take the width instead.
    ui_->Bookmark->header()->setStretchLastSection(false);
    ui_->Bookmark->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(ui_->Bookmark, &QTreeWidget::itemDoubleClicked, this,
            guarded([this](QTreeWidgetItem*, int) { BookmarkDblClick(); }));
}

TZakl::~TZakl() = default;

QTreeWidget* TZakl::Bookmark() const {
    return ui_->Bookmark;
}

int TZakl::Count() const {
    return ui_->Bookmark->topLevelItemCount();
}

QTreeWidgetItem* TZakl::Item(int index) const {
    return ui_->Bookmark->topLevelItem(index);
}

// Null when nothing is selected, so callers must check before reading the texts.
QTreeWidgetItem* TZakl::Selected() const {
    const auto selected = ui_->Bookmark->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

namespace {
QTreeWidgetItem* makeItem(const QString& caption, const QString& position) {
    auto* item = new QTreeWidgetItem(QStringList{caption, position});
    // Tree items are not editable by default; without this flag a caption could not be renamed in
    // place.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}
} // namespace

QTreeWidgetItem* TZakl::InsertTop(const QString& caption, const QString& position) {
    auto* item = makeItem(caption, position);
    ui_->Bookmark->insertTopLevelItem(0, item);
    return item;
}

QTreeWidgetItem* TZakl::Append(const QString& caption, const QString& position) {
    auto* item = makeItem(caption, position);
    ui_->Bookmark->addTopLevelItem(item);
    return item;
}

// Qt's item destructor also takes the row out of its tree, so pointers to it are dead afterwards.
void TZakl::Delete(QTreeWidgetItem* item) {
    delete item;
}

QString TZakl::Caption(const QTreeWidgetItem* item) {
    return item->text(0);
}

QString TZakl::PositionText(const QTreeWidgetItem* item) {
    return item->text(1);
}

void TZakl::SelectFirst() {
    // An empty tree gives a null item 0, which must not be dereferenced below.
    if (Count() == 0)
        return;
    ui_->Bookmark->setCurrentItem(Item(0));
    Item(0)->setSelected(true);
}

// One pixel wider and back leaves the size as it was, but makes the stretched column be measured
// again.
void TZakl::Refit() {
    resize(width() + 1, height());
    resize(width() - 1, height());
}

void TZakl::BookmarkDblClick() {
    form_->ResumeBookmark();
}

} // namespace ortavina
