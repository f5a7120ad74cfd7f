#pragma once

#include <QWidget>

namespace ortavina {

// The keyboard's place on a page: a frame drawn round the marked link that holds the focus, so
// that a screen reader announces the link by its text as the focused item, and its "press"
// action follows the link as Enter does. Keys other than Enter go on to the page.
class LinkMark : public QWidget {
    Q_OBJECT
public:
    explicit LinkMark(QWidget* viewport);

    void setLink(const QString& text, const QString& address);
    const QString& address() const { return address_; }

signals:
    void activated(); // Enter, or a screen reader's press
    void keyForPage(QKeyEvent* event);
    void focused();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QString address_;
};

} // namespace ortavina
