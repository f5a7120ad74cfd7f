#include "windows/bookmarkswindow.h"

#include "ui_bookmarkswindow.h"

#include "bookmarks/settingsfile.h"
#include "platform/beeper.h"
#include "platform/guarded.h"
#include "platform/inputshape.h"

#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

namespace ortavina {
namespace {

// Underlines the item under the mouse without touching the item's own data.
class HotTrackDelegate : public QStyledItemDelegate {
public:
    HotTrackDelegate(const QPersistentModelIndex& hot, QObject* parent)
        : QStyledItemDelegate(parent), hot_(hot) {}

    // A caption as the settings file holds it, in the list as well as in the file.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            model->setData(index, settingsLine(edit->text()), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (hot_.isValid() && index.row() == hot_.row() && index.parent() == hot_.parent())
            option->font.setUnderline(true);
    }

private:
    const QPersistentModelIndex& hot_;
};

// The position is the item's data, not a column: a screen reader hears the captions only.
constexpr int kPositionRole = Qt::UserRole;

QTreeWidgetItem* makeItem(const QString& caption, const QString& position) {
    auto* item = new QTreeWidgetItem(QStringList{caption});
    item->setData(0, kPositionRole, position);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

} // namespace

TZakl::TZakl(QWidget* owner, Beeper* beeper, Beeper* activationBeeper)
    : QWidget(owner, Qt::Tool), beeper_(beeper), activationBeeper_(activationBeeper),
      ui_(std::make_unique<Ui::TZakl>()) {
    ui_->setupUi(this);
    QTreeWidget* list = ui_->Bookmark;
    list->header()->setStretchLastSection(true);
    // The window is 80 px high with its frame at first: the list shrinks with it, scrolling.
    list->setMinimumSize(1, 1);
    list->setMouseTracking(true);
    list->viewport()->installEventFilter(this);
    list->setItemDelegate(new HotTrackDelegate(hot_, list));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
        emit menuRequested(list->viewport()->mapToGlobal(at));
    });
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            guarded([this](QTreeWidgetItem*, int) { BookmarkDblClick(); }));
    // Only a change of the selected bookmark counts: the list also reports its selection when a
    // bookmark is inserted above the selected one, which then stays selected.
    connect(list, &QTreeWidget::itemSelectionChanged, this, guarded([this] {
                QTreeWidgetItem* item = Selected();
                if (item == lastSelected_)
                    return;
                lastSelected_ = item;
                if (item)
                    BookmarkSelectItem(item, true);
            }));
    // The view takes the edited text first; an accepted edit then reaches us.
    connect(list->itemDelegate(), &QAbstractItemDelegate::commitData, this,
            [this](QWidget*) { emit captionEdited(); });

    // On top, as a tool tip is anyway: said outright, the window is not made anew at each show,
    // which would lose its transparency for input.
    hintWindow_ =
        new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    hintWindow_->setObjectName(QStringLiteral("HintWindow"));
    hintWindow_->setAttribute(Qt::WA_ShowWithoutActivating);
    // It opens under the cursor: clicks and double clicks must reach the list beneath it (on X11
    // its input shape is emptied each time it shows).
    hintWindow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hintWindow_->setWindowFlag(Qt::WindowTransparentForInput);
    hintWindow_->setFont(QToolTip::font());
    hintWindow_->setMargin(2);
    hintWindow_->setStyleSheet(
        QStringLiteral("QLabel { background: white; color: black; border: 1px solid gray; }"));

    hover_ = new QTimer(this);
    hover_->setSingleShot(true);
    hover_->setInterval(kHoverTimeMs);
    connect(hover_, &QTimer::timeout, this, [this] {
        const QModelIndex index = hot_;
        if (QTreeWidgetItem* item = index.isValid() ? Item(index.row()) : nullptr)
            if (!item->isSelected())
                ui_->Bookmark->setCurrentItem(item);
    });

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    Timer1->start();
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

QTreeWidgetItem* TZakl::Selected() const {
    const auto selected = ui_->Bookmark->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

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

void TZakl::Delete(QTreeWidgetItem* item) {
    if (item == lastSelected_)
        lastSelected_ = nullptr; // a new bookmark may take its place in memory
    delete item;
}

QString TZakl::Caption(const QTreeWidgetItem* item) {
    return item->text(0);
}

QString TZakl::PositionText(const QTreeWidgetItem* item) {
    return item->data(0, kPositionRole).toString();
}

void TZakl::SelectFirst() {
    if (Count() == 0)
        return;
    ui_->Bookmark->setCurrentItem(Item(0));
}

void TZakl::EditCaption(QTreeWidgetItem* item) {
    if (!item || !isVisible())
        return;
    raise();
    activateWindow();
    ui_->Bookmark->setFocus();
    ui_->Bookmark->editItem(item, 0);
}

QWidget* TZakl::Editor() const {
    for (int i = 0; i < Count(); ++i) {
        if (QWidget* editor = ui_->Bookmark->itemWidget(Item(i), 0))
            return editor;
    }
    return nullptr;
}

void TZakl::EndEdit() {
    QTreeWidget* list = ui_->Bookmark;
    QWidget* editor = Editor();
    if (!editor)
        return;
    // As Enter would: the text is taken, then the editor goes.
    QAbstractItemDelegate* delegate = list->itemDelegate();
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TZakl::hideEvent(QHideEvent* event) {
    EndEdit();
    QWidget::hideEvent(event);
}

void TZakl::Refit() {
    resize(width() + 1, height());
    resize(width() - 1, height());
}

void TZakl::beep() {
    if (SoundConfirm != 0 && beeper_)
        beeper_->MessageBeep();
}

void TZakl::BookmarkDblClick() {
    emit resumeRequested();
}

void TZakl::BookmarkSelectItem(QTreeWidgetItem* item, bool selected) {
    if (!selected)
        return;
    hintText_ = Caption(item);
    if (hintWindow_ && isVisible() && HintActive != 0) {
        hintWindow_->hide();
        HintCountdown = 5;
        Timer1->start();
    }
    beep();
}

void TZakl::Timer1Timer() {
    if (!hintWindow_) {
        Timer1->stop(); // no hint is ever shown
        return;
    }
    const QPoint cursor = QCursor::pos();
    if (isVisible() && HintActive != 0 && HintCountdown == 0) {
        const QFontMetrics metrics(hintWindow_->font());
        const QRect text = metrics.boundingRect(QRect(0, 0, 10000, 10000), 0, hintText_);
        hintWindow_->hide();
        hintWindow_->setText(hintText_);
        // Kept on the screen under the cursor, as hints are.
        QRect at(cursor.x(), cursor.y(), text.width() + 8, text.height() + 4);
        if (const QScreen* screen = QGuiApplication::screenAt(cursor)) {
            const QRect desk = screen->availableGeometry();
            at.moveRight(std::min(at.right(), desk.right()));
            at.moveBottom(std::min(at.bottom(), desk.bottom()));
            at.moveLeft(std::max(at.left(), desk.left()));
            at.moveTop(std::max(at.top(), desk.top()));
        }
        hintWindow_->setGeometry(at);
        hintWindow_->show();
        takeNoInput(hintWindow_);
    }
    if (HintCountdown == -20)
        hintWindow_->hide();
    --HintCountdown;
    // Past the hint's end nothing happens until the next selection counts down again.
    if (HintCountdown < -20)
        Timer1->stop();
}

void TZakl::FormActivate() {
    if (SoundConfirm != 0 && activationBeeper_)
        activationBeeper_->MessageBeep();
    HintActive = 1;
}

void TZakl::FormDeactivate() {
    EndEdit();
    HintActive = 0;
    if (hintWindow_)
        hintWindow_->hide();
}

void TZakl::BookmarkMouseMove() {
    if (SoundConfirm == 0 && !isActiveWindow()) {
        activateWindow();
        ui_->Bookmark->setFocus();
    }
}

void TZakl::setHot(QTreeWidgetItem* item) {
    const QModelIndex index =
        item ? ui_->Bookmark->model()->index(ui_->Bookmark->indexOfTopLevelItem(item), 0)
             : QModelIndex();
    if (QModelIndex(hot_) == index)
        return;
    hot_ = index;
    ui_->Bookmark->viewport()->setCursor(item ? Qt::PointingHandCursor : Qt::ArrowCursor);
    ui_->Bookmark->viewport()->update();
    if (item)
        hover_->start();
    else
        hover_->stop();
}

bool TZakl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->Bookmark->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            setHot(ui_->Bookmark->itemAt(move->position().toPoint()));
            guarded([this] { BookmarkMouseMove(); })();
        } else if (event->type() == QEvent::Leave) {
            setHot(nullptr);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TZakl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange)
        isActiveWindow() ? FormActivate() : FormDeactivate();
    QWidget::changeEvent(event);
}

int ZaklBookmarks::Count() const {
    return zakl_.Count();
}

QString ZaklBookmarks::Caption(int index) const {
    return TZakl::Caption(zakl_.Item(index));
}

QString ZaklBookmarks::Position(int index) const {
    return TZakl::PositionText(zakl_.Item(index));
}

void ZaklBookmarks::InsertTop(const QString& caption, const QString& position) {
    zakl_.InsertTop(caption, position);
}

void ZaklBookmarks::Append(const QString& caption, const QString& position) {
    zakl_.Append(caption, position);
}

void ZaklBookmarks::Delete(int index) {
    zakl_.Delete(zakl_.Item(index));
}

int ZaklBookmarks::Selected() const {
    const QTreeWidgetItem* item = zakl_.Selected();
    return item ? zakl_.Bookmark()->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}

void ZaklBookmarks::SelectFirst() {
    zakl_.SelectFirst();
}

void ZaklBookmarks::Refit() {
    zakl_.Refit();
}

void ZaklBookmarks::EditSelected() {
    zakl_.EditCaption(zakl_.Selected());
}

} // namespace ortavina
