#include "windows/trackbar.h"

#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace ortavina {

TrackBar::TrackBar(QWidget* parent) : QSlider(parent) {}

QRect TrackBar::handleRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void TrackBar::sliderChange(SliderChange change) {
    if (change != SliderValueChange || shownHandle_.isNull()) {
        QSlider::sliderChange(change);
        return;
    }
    // The groove is filled up to the thumb: what differs lies between the thumb's two places.
    // A couple of pixels either side take in the thumb's shadow and outline.
    const QRect now = handleRect();
    constexpr int kEdge = 2;
    const int left = std::min(shownHandle_.left(), now.left()) - kEdge;
    const int right = std::max(shownHandle_.right(), now.right()) + kEdge;
    shownHandle_ = now;
    update(QRect(QPoint(left, 0), QPoint(right, height() - 1)));
}

void TrackBar::paintEvent(QPaintEvent* event) {
    shownHandle_ = handleRect();
    QSlider::paintEvent(event);
}

} // namespace ortavina
