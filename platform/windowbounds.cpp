#include "platform/windowbounds.h"

#include "platform/frameextents.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace ortavina {

// What the window system was asked and told, for finding a misplaced window afterwards
// (QT_LOGGING_RULES="ortavina.docking.debug=true").
Q_LOGGING_CATEGORY(lcDocking, "ortavina.docking", QtWarningMsg)

namespace {

template <class T> QString shown(const std::optional<T>& value) {
    if (!value)
        return QStringLiteral("none");
    QString text;
    QDebug(&text).nospace() << *value;
    return text;
}

QRect unplaced(const QWidget* window) {
    // pos() is where move() put the window, frame included.
    return QRect(window->pos(), window->frameGeometry().size());
}

// Places one window by its outer bounds. On X11, Qt positions a window's frame only before
// the window exists (move() then means the frame); afterwards move() and setGeometry() place
// the client area, and the frame is the window manager's to tell, after mapping. So the placer
// keeps the outer bounds asked for until the frame is known, then sets the client area inside.
class Placer : public QObject, public QAbstractNativeEventFilter {
public:
    explicit Placer(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Placer() override {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }
    Placer(const Placer&) = delete;
    Placer& operator=(const Placer&) = delete;

    static Placer* of(const QWidget* window) {
        for (QObject* child : window->children())
            if (auto* placer = dynamic_cast<Placer*>(child))
                return placer;
        return nullptr;
    }

    void place(const QRect& outer, bool keepSize = false) {
        keepSize_ = keepSize;
        if (window_->testAttribute(Qt::WA_WState_Created))
            frame_ = frameExtents(window_);
        qCDebug(lcDocking) << window_->objectName() << "place" << outer << "frame" << shown(frame_)
                           << "created" << window_->testAttribute(Qt::WA_WState_Created);
        if (frame_) {
            setClient(outer);
            return;
        }
        // Set first: whoever watches the window's move reads these bounds back.
        wanted_ = outer;
        if (window_->testAttribute(Qt::WA_WState_Created)) {
            // Not framed yet: the client area goes where the frame will be, corrected later.
            window_->setGeometry(keepSize_ ? QRect(outer.topLeft(), window_->size()) : outer);
        } else {
            // Created later: then the window manager puts the frame at this position.
            window_->move(outer.topLeft());
            if (!keepSize_)
                window_->resize(outer.size());
        }
    }

    bool pending() const { return wanted_.has_value(); }

    QRect bounds() const {
        // Until the frame is known the window's own geometry says nothing reliable: the
        // window manager's notices of earlier sizes may still be arriving.
        if (wanted_)
            return *wanted_;
        if (frame_)
            return window_->geometry().marginsAdded(*frame_);
        return unplaced(window_);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (window_ && isFrameExtentsChange(eventType, message, window_->internalWinId())) {
            // Not from inside the native event dispatch: the geometry change is a new request.
            QMetaObject::invokeMethod(
                this, [this] { frameChanged(); }, Qt::QueuedConnection);
        }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show && wanted_ && !frame_)
            frameChanged(); // shown again after its frame was published
        return false;
    }

private:
    void frameChanged() {
        // A window taken off the screen has no frame; its frame is the one it had while shown,
        // and that is what its outer bounds are measured by.
        if (!window_ || !window_->isVisible())
            return;
        const std::optional<QMargins> frame = frameExtents(window_);
        qCDebug(lcDocking) << window_->objectName() << "frame" << shown(frame) << "wanted"
                           << shown(wanted_) << "client" << window_->geometry();
        if (!frame)
            return;
        if (wanted_) {
            frame_ = frame;
            setClient(*wanted_);
        } else {
            frame_ = frame; // the client area stays; the frame around it changed
        }
    }

    void setClient(const QRect& outer) {
        wanted_.reset();
        const QRect client = outer.marginsRemoved(*frame_);
        // A window first placed by its frame keeps that gravity, and Qt turns a client place
        // into the frame's by the frame as it last looked it up: left stale, the window lands
        // a frame's width off. Looked up now, as the window manager has it.
        if (QWindow* handle = window_->windowHandle())
            (void)handle->frameMargins();
        window_->setGeometry(keepSize_ ? QRect(client.topLeft(), window_->size()) : client);
    }

    QPointer<QWidget> window_;
    std::optional<QRect> wanted_;
    bool keepSize_ = false; // only the corner is wanted: the window keeps its own size
    std::optional<QMargins> frame_;
};

} // namespace

QRect outerBounds(const QWidget* window) {
    if (const Placer* placer = Placer::of(window))
        return placer->bounds();
    return unplaced(window);
}

bool outerBoundsPending(const QWidget* window) {
    const Placer* placer = Placer::of(window);
    return placer && placer->pending();
}

namespace {

Placer* placerOf(QWidget* window) {
    Placer* placer = Placer::of(window);
    return placer ? placer : new Placer(window);
}

} // namespace

void setOuterBounds(QWidget* window, const QRect& bounds) {
    placerOf(window)->place(bounds);
}

void setOuterPosition(QWidget* window, const QPoint& topLeft) {
    placerOf(window)->place(QRect(topLeft, outerBounds(window).size()), true);
}

} // namespace ortavina
