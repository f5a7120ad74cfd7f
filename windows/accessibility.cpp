/*
 * Supplies the interfaces a screen reader gets for the program's widgets, through a factory that
 * installAccessibility() hands to Qt. From a class name and an object the factory picks a toolbar
 * button, a plain widget, a container of frames, a notice or a page of text. A page makes further
 * interfaces for its links, registers them with Qt and keeps their ids, since no QObject stands
 * behind a link. That set is tied to the page's number: the next query about links after the
 * number changes drops it and builds another.
 */
#include "windows/accessibility.h"

#include "windows/linkmark.h"
#include "windows/pageview.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include <vector>

namespace ortavina {
namespace {

// Name, state and press action are read from the button at the time of asking, so nothing here
// needs updating when the button changes.
class ToolbarButtonAccessible : public QAccessibleWidget {
public:
    explicit ToolbarButtonAccessible(QToolButton* button)
        : QAccessibleWidget(button, QAccessible::PushButton) {}

    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && !button()->accessibleName().isEmpty())
            return button()->accessibleName();
        if (t == QAccessible::Name)
            return button()->toolTip();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        // A checked button counts as pressed too, so it is still told as down once the mouse lets
        // go.
        s.pressed = button()->isDown() || button()->isChecked();
        return s;
    }

    // A disabled button offers no press; doAction() tests this again, as the button may have been
    // disabled since the names were asked for.
    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction() && button()->isEnabled())
            button()->click(); // the command's own handler, as a click runs it
        else
            QAccessibleWidget::doAction(name);
    }
};

// A plain widget; a frame when it is a window of its own, the satellites (tool windows)
// included: the stock one is a nameless pane.
class PlainWidgetAccessible : public QAccessibleWidget {
public:
    explicit PlainWidgetAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    QAccessible::Role role() const override {
        // windowType() is a whole value, not a bit to test: a Qt::Dialog or a popup keeps the
        // stock role.
        const Qt::WindowType type = widget()->windowType();
        return widget()->isWindow() && (type == Qt::Window || type == Qt::Tool)
                   ? QAccessible::Window
                   : QAccessibleWidget::role();
    }
};

// What holds a page's frames: its parts as a screen reader reads them, left to right and top to
// bottom as the frameset lists them, and only those shown (a page being replaced is not).
class FramesAccessible : public QAccessibleWidget {
public:
    FramesAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // The list is built afresh for each call, so an index holds only until a part is shown,
    // hidden, added or removed.
    int childCount() const override { return int(parts().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> all = parts();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all[index])
                                                : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // An interface need not have an object: PageLinkAccessible returns null, so this test must
        // come before the cast.
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(parts().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> parts() const {
        QList<QWidget*> all;
        // A splitter's child list also holds its handles, so its parts are taken by widget(i),
        // which follows their order on screen.
        if (auto* splitter = qobject_cast<QSplitter*>(widget())) {
            for (int i = 0; i < splitter->count(); ++i)
                all << splitter->widget(i);
        } else {
            for (QObject* child : widget()->children())
                if (child->isWidgetType())
                    all << static_cast<QWidget*>(child);
        }
        // isHidden() is a widget's own state, unlike !isVisible(): the parts still count while an
        // ancestor is not shown.
        all.removeIf([](const QWidget* w) { return w->isWindow() || w->isHidden(); });
        return all;
    }
};

// The screen rectangle of a page's text from `start` to `end`: on the line of `start`, up to
// `end` when it is on the same line, else to the right edge.
QRect textRect(const PageView* page, int start, int end) {
    QTextCursor cursor(page->document());
    cursor.setPosition(start);
    const QRect first = page->cursorRect(cursor);
    cursor.setPosition(end);
    const QRect last = page->cursorRect(cursor);
    // With start at x 40 and end at x 95 on one line, right is 95 and the width 55. If end is on a
    // lower line and the viewport is 300 wide, the box runs from 40 to 299. The + 1 keeps an empty
    // range one pixel wide.
    const int right = last.top() == first.top() ? std::max(last.left(), first.left() + 1)
                                                : page->viewport()->width();
    const QRect local(first.topLeft(), QPoint(right - 1, first.bottom()));
    return QRect(page->viewport()->mapToGlobal(local.topLeft()), local.size());
}

// One link of a page: it lives as long as the page it was found in (see PageAccessible).
class PageLinkAccessible : public QAccessibleInterface,
                           public QAccessibleActionInterface,
                           public QAccessibleHyperlinkInterface {
public:
    PageLinkAccessible(PageView* page, int index) : page_(page), index_(index) {}

    // Looks the link up at each call, as the page may be gone or its list shorter by now. The
    // result points into the page's list and must not be kept. Another page may have a link at the
    // same index, so retiring old interfaces is left to PageAccessible::linkCount().
    const PageView::Link* link() const {
        if (!page_ || index_ >= page_->links().size())
            return nullptr;
        return &page_->links().at(index_);
    }

    // Both interfaces ask the same: whether the link is still on the page.
    bool isValid() const override { return link() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return page_ ? page_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return page_ ? QAccessible::queryAccessibleInterface(page_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        const PageView::Link* l = link();
        if (!l)
            return {};
        if (t == QAccessible::Name)
            return l->text;
        if (t == QAccessible::Value)
            return l->href;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const PageView::Link* l = link();
        return l ? textRect(page_, l->start, l->end) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!link()) {
            s.invalid = true;
            return s;
        }
        s.linked = true;
        s.focusable = true;
        s.invisible = !page_->isVisible();
        // The keyboard focus is held by the page's mark, so a link has it when the mark stands on
        // its index and is focused.
        s.focused = page_->markedIndex() == index_ && page_->mark() && page_->mark()->hasFocus();
        return s;
    }
    // The casts are needed: the action and hyperlink bases lie at other addresses than the first
    // base, and the caller turns the bare pointer straight into the interface it asked for.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::HyperlinkInterface)
            return static_cast<QAccessibleHyperlinkInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        return link() ? QStringList{pressAction()} : QStringList{};
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override {
        if (name != pressAction() || !link())
            return;
        // The mark must be put on this link first, since followMark() takes no index.
        page_->markLink(index_);
        page_->followMark(); // as Enter on the marked link follows it
    }

    QString anchor() const override { return text(QAccessible::Name); }
    QString anchorTarget() const override { return text(QAccessible::Value); }
    int startIndex() const override { return link() ? link()->start : -1; }
    int endIndex() const override { return link() ? link()->end : -1; }

private:
    QPointer<PageView> page_;
    int index_;
};

// A page: a document whose text a screen reader reads and moves through, and whose links are
// its first children, before the page's own parts (its scroll bars, its link mark).
class PageAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PageAccessible(PageView* page) : QAccessibleWidget(page, QAccessible::Document) {}
    // Registered link interfaces belong to Qt's accessibility cache, not to this object, so they
    // are deleted by id here.
    ~PageAccessible() override { forgetLinks(); }

    PageView* page() const { return static_cast<PageView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        if (!page()->accessibleName().isEmpty()) // a frame's name
            return page()->accessibleName();
        return page()->document()->metaInformation(QTextDocument::DocumentTitle).simplified();
    }

    int childCount() const override { return linkCount() + QAccessibleWidget::childCount(); }
    // Links come first, then the widget's own children: with 3 links, index 2 is the last link and
    // index 3 the base class's child 0. indexOfChild() adds the same count back, but leaves -1
    // alone.
    QAccessibleInterface* child(int index) const override {
        if (index < 0)
            return nullptr;
        if (index < linkCount())
            return QAccessible::accessibleInterface(links_[std::size_t(index)]);
        return QAccessibleWidget::child(index - linkCount());
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int count = linkCount();
        for (int i = 0; i < count; ++i)
            if (QAccessible::accessibleInterface(links_[std::size_t(i)]) == child)
                return i;
        const int own = QAccessibleWidget::indexOfChild(child);
        return own < 0 ? -1 : own + count;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Links are tried first, because they lie inside the viewport, which the base class could
        // return for the same point. Both sides use screen coordinates.
        const int count = linkCount();
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface* link = QAccessible::accessibleInterface(links_[std::size_t(i)]);
            if (link->rect().contains(x, y))
                return link;
        }
        return QAccessibleWidget::childAt(x, y);
    }

    // The text interface: the page's text as it is laid out, a picture as a space.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        const QTextCursor cursor = page()->textCursor();
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && cursor.hasSelection()) {
            *startOffset = cursor.selectionStart();
            *endOffset = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return page()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override {
        QTextCursor cursor = page()->textCursor();
        cursor.clearSelection();
        page()->setTextCursor(cursor);
    }
    void setSelection(int, int startOffset, int endOffset) override {
        QTextCursor cursor(page()->document());
        cursor.setPosition(bounded(startOffset));
        cursor.setPosition(bounded(endOffset), QTextCursor::KeepAnchor);
        page()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return page()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = page()->textCursor();
        cursor.setPosition(bounded(position));
        page()->setTextCursor(cursor);
    }
    QString text(int startOffset, int endOffset) const override {
        const QString all = plainText();
        // start is clamped first, as it is the lower bound for end, which keeps the length from
        // going negative. On 10 characters, (4, -1) gives characters 4 to 9, and (8, 3) makes both
        // 8, an empty text.
        const int start = std::clamp(startOffset, 0, int(all.size()));
        const int end =
            endOffset < 0 ? int(all.size()) : std::clamp(endOffset, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(plainText().size()); }
    QRect characterRect(int offset) const override {
        // At the end of the text both offsets are bounded to the same position, which textRect()
        // turns into a box one pixel wide.
        return textRect(page(), bounded(offset), bounded(offset + 1));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = page()->viewport()->mapFromGlobal(point);
        // cursorForPosition() gives the nearest position even for a point beside the text, so
        // points outside the viewport are turned away first.
        if (!page()->viewport()->rect().contains(local))
            return -1;
        return page()->cursorForPosition(local).position();
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        QTextCursor cursor(page()->document());
        // The end is brought into view first and the start last, so the start is what shows when
        // the range is taller than the view. This moves the page's cursor and drops its selection.
        cursor.setPosition(bounded(endIndex));
        page()->setTextCursor(cursor);
        page()->ensureCursorVisible();
        cursor.setPosition(bounded(startIndex));
        page()->setTextCursor(cursor);
        page()->ensureCursorVisible();
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        (void)offset;
        return {};
    }

private:
    // The text with the document's own positions: a paragraph's end a line break, a picture
    // a space.
    QString plainText() const {
        // Without the document's closing paragraph mark (the raw text leaves it out already).
        QString all = page()->document()->toRawText();
        // One character is swapped for one, so offsets into this text stay positions in the
        // document.
        for (QChar& c : all) {
            if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
                c = QLatin1Char('\n');
            else if (c == QChar::ObjectReplacementCharacter)
                c = QLatin1Char(' ');
        }
        return all;
    }

    // The document's count includes its closing paragraph mark: for "abc" it is 4, so the valid
    // positions are 0 to 3 and 99 becomes 3. The inner max keeps the upper bound from falling
    // below 0.
    int bounded(int offset) const {
        return std::clamp(offset, 0, std::max(0, page()->document()->characterCount() - 1));
    }

    // The page's links, found again for every new page.
    int linkCount() const {
        // This must run before links_ is read, so child(), indexOfChild() and childAt() call it
        // first. While the page's number is 0, the starting value of shownPage_, the list stays
        // empty.
        if (shownPage_ != page()->pageNumber()) {
            forgetLinks();
            shownPage_ = page()->pageNumber();
            const int count = int(page()->links().size());
            for (int i = 0; i < count; ++i)
                links_.push_back(
                    QAccessible::registerAccessibleInterface(new PageLinkAccessible(page(), i)));
        }
        return int(links_.size());
    }
    // It is const because const queries such as childCount() lead here, hence the mutable members.
    // Clearing the ids keeps them from being deleted twice.
    void forgetLinks() const {
        for (const QAccessible::Id id : links_)
            QAccessible::deleteAccessibleInterface(id);
        links_.clear();
    }

    mutable std::vector<QAccessible::Id> links_;
    mutable quint64 shownPage_ = 0;
};

// Qt asks with the object's own class name first and, on null, goes on to its base classes' names.
// So a null here turns down one name, not the object, and the casts hold because the name comes
// from the object's own line of classes.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("QToolButton") &&
        object->objectName().startsWith(QLatin1String("ToolButton")))
        return new ToolbarButtonAccessible(static_cast<QToolButton*>(object));
    if (className == QLatin1String("ortavina::PageView"))
        return new PageAccessible(static_cast<PageView*>(object));
    if (className == QLatin1String("ortavina::HtmlView"))
        return new FramesAccessible(static_cast<QWidget*>(object), QAccessible::Client);
    if (className == QLatin1String("QSplitter"))
        return new FramesAccessible(static_cast<QWidget*>(object), QAccessible::Splitter);
    if (className == QLatin1String("ortavina::Notice"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    // Only where nothing more particular was found: the widget is a plain one.
    if (className == QLatin1String("QWidget"))
        return new PlainWidgetAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void installAccessibility() {
    // The local static runs its initializer once, so repeated calls install the factory a single
    // time.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

} // namespace ortavina
