/*
 * Draws a dotted frame that can hold the keyboard focus and presents it to assistive technology as
 * a link. Enter and the accessible press action both end in the activated signal, so a receiver
 * handles them alike. Other keys and the arrival of focus are also passed on as signals.
 */
#include "windows/linkmark.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>

namespace ortavina {

namespace {

class LinkMarkAccessible : public QAccessibleWidget {
public:
    explicit LinkMarkAccessible(LinkMark* mark) : QAccessibleWidget(mark, QAccessible::Link) {}

    LinkMark* mark() const { return static_cast<LinkMark*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return mark()->accessibleName();
        if (t == QAccessible::Value)
            return mark()->address();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override {
        if (name == pressAction())
            emit mark()->activated();
    }
};

// Qt asks installed factories by class name, namespace included; returning null leaves other
// objects to Qt's remaining factories.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("ortavina::LinkMark") && object->isWidgetType())
        return new LinkMarkAccessible(static_cast<LinkMark*>(object));
    return nullptr;
}

} // namespace

LinkMark::LinkMark(QWidget* viewport) : QWidget(viewport) {
    // The static initialiser runs once, so the factory is installed with the first mark and not
    // again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus); // reached by the link keys only, never by Tab
    // Without this, a mark created before its parent is shown would appear along with it.
    hide();
}

void LinkMark::setLink(const QString& text, const QString& address) {
    address_ = address;
    setAccessibleName(text);
}

void LinkMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    // A one-pixel outline reaches one pixel past the rectangle's width and height: a 100 by 20
    // widget needs 99 by 19 to keep its right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LinkMark::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit activated();
    else
        emit keyForPage(event);
}

void LinkMark::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    emit focused();
}

} // namespace ortavina
