#include "platform/windowbounds.h"

#include <QEvent>
#include <QObject>
#include <QVariant>
#include <QWidget>

namespace ortavina {
namespace {

const char* const kPending = "ortavinaPendingOuterSize";
const char* const kFiltered = "ortavinaPendingSizeFilter";

QSize frameExtra(const QWidget* w) {
    return w->frameGeometry().size() - w->geometry().size();
}

bool applyPending(QWidget* w) {
    const QVariant pending = w->property(kPending);
    if (!pending.isValid())
        return true;
    const QSize extra = frameExtra(w);
    if (extra.isNull()) {
        // Unframed so far: outer and inner size agree until someone else resizes it.
        if (w->size() != pending.toSize())
            w->setProperty(kPending, QVariant());
        return false;
    }
    w->setProperty(kPending, QVariant());
    w->resize(pending.toSize() - extra);
    return true;
}

class PendingSizeFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            if (auto* w = qobject_cast<QWidget*>(watched))
                applyPending(w);
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

QRect outerBounds(const QWidget* window) {
    // pos() is where move() put the window, frame included.
    const QVariant pending = window->property(kPending);
    if (pending.isValid())
        return QRect(window->pos(), pending.toSize());
    return QRect(window->pos(), window->frameGeometry().size());
}

void setOuterBounds(QWidget* window, const QRect& bounds) {
    window->move(bounds.topLeft());
    const QSize extra = frameExtra(window);
    if (!extra.isNull()) {
        window->setProperty(kPending, QVariant());
        window->resize(bounds.size() - extra);
        return;
    }
    window->resize(bounds.size());
    window->setProperty(kPending, bounds.size());
    if (!window->property(kFiltered).toBool()) {
        window->setProperty(kFiltered, true);
        window->installEventFilter(new PendingSizeFilter(window));
    }
}

} // namespace ortavina
