#pragma once

#include <QLineEdit>
#include <QPointer>

namespace ortavina {

// The main window's title line. Another field (the length) lies over its right part: a title too
// long for the rest ends before that field with an ellipsis. The text itself stays whole, for the
// tray's hint, a screen reader and copying.
class TitleLine : public QLineEdit {
    Q_OBJECT
public:
    explicit TitleLine(QWidget* parent = nullptr);

    // The sibling whose place the text never reaches, however it moves or grows.
    void keepClearOf(QWidget* field);
    // The text as it is drawn: the whole text, or its beginning and an ellipsis.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect textArea() const;
    void keepClear();

    QPointer<QWidget> field_;
};

} // namespace ortavina
