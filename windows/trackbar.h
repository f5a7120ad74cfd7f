#pragma once

#include <QRect>
#include <QSlider>

namespace ortavina {

// The position bar. While a book plays its value moves on every few pixels; only the strip
// between the thumb's old and new places changes then, so only that strip is repainted and sent
// to the display, not the whole bar.
class TrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TrackBar(QWidget* parent = nullptr);

    // Where the thumb is drawn for the current value, in the bar's own coordinates.
    QRect handleRect() const;

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect shownHandle_; // where the thumb was last drawn, or will be by the pending repaint
};

} // namespace ortavina
