#include "windows/titleline.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace ortavina {
namespace {

// The stock line edit's own space between its contents' edge and the text.
constexpr int kInnerMargin = 2;
// What is left between the text's end and the field beside it.
constexpr int kGap = 2;

} // namespace

TitleLine::TitleLine(QWidget* parent) : QLineEdit(parent) {}

void TitleLine::keepClearOf(QWidget* field) {
    if (field_)
        field_->removeEventFilter(this);
    field_ = field;
    if (field_)
        field_->installEventFilter(this);
    keepClear();
}

QString TitleLine::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, textArea().width()));
}

void TitleLine::paintEvent(QPaintEvent* event) {
    const QString shown = shownText();
    if (shown == text()) { // it fits: drawn as any line edit, a selection included
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(textArea(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void TitleLine::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    keepClear();
}

void TitleLine::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    keepClear();
}

bool TitleLine::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                              event->type() == QEvent::Show || event->type() == QEvent::Hide))
        keepClear();
    return QLineEdit::eventFilter(watched, event);
}

QRect TitleLine::textArea() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    return contents.marginsRemoved(textMargins()).adjusted(kInnerMargin, 0, -kInnerMargin, 0);
}

// The text's right margin reaches over all of the field's place and beyond: the line edit's own
// drawing and scrolling then stop before it too.
void TitleLine::keepClear() {
    int right = 0;
    if (field_ && field_->isVisibleTo(parentWidget()) && field_->parentWidget() == parentWidget()) {
        const QRect field = field_->geometry();
        if (field.intersects(geometry()))
            right = std::max(0, geometry().right() - field.left() + 1 + kGap);
    }
    const QMargins margins = textMargins();
    if (margins.right() != right)
        setTextMargins(margins.left(), margins.top(), right, margins.bottom());
}

} // namespace ortavina
