#include "windows/docking.h"

#include "platform/frameextents.h"
#include "platform/windowbounds.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstddef>

namespace ortavina {

using docking::CarriedSatellite;
using docking::DockFields;
using docking::SatellitePositionChanging;

namespace {

// A satellite moved from outside is snapped once nothing has moved it for this long.
constexpr int kQuietMs = 100;
// While a mouse button is held the drag may go on: look again this often.
constexpr int kPollMs = 50;
// A request the window system has said nothing more about for this long was answered otherwise.
constexpr int kAnswerMs = 1000;
// Late reports are looked for among this many earlier states.
constexpr std::size_t kMaxPassed = 64;

bool onScreen(const QWidget* w) {
    return w->isVisible() && w->testAttribute(Qt::WA_WState_Created);
}

bool isGeometry(const QEvent* event) {
    return event->type() == QEvent::Move || event->type() == QEvent::Resize;
}

} // namespace

Docking::Docking(QWidget* main, std::vector<Satellite> satellites,
                 std::function<bool()> buttonsHeld)
    : QObject(main), main_(main), buttonsHeld_(std::move(buttonsHeld)) {
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &Docking::settle);
    main->installEventFilter(this);
    for (const Satellite& s : satellites) {
        Sat& sat = sats_.emplace_back();
        sat.s = s;
        sat.alive = s.window;
        s.window->installEventFilter(this);
        watchHandle(sat);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

Docking::~Docking() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool Docking::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (main_ && isFrameExtentsChange(eventType, message, main_->internalWinId()))
        QMetaObject::invokeMethod(this, &Docking::frameChanged, Qt::QueuedConnection);
    return false;
}

bool Docking::eventFilter(QObject* watched, QEvent* event) {
    if (watched == main_) {
        if (isGeometry(event) || event->type() == QEvent::Show)
            mainChanged();
        return false;
    }
    for (Sat& sat : sats_) {
        if (watched == sat.s.window) {
            watchHandle(sat);
            // A spontaneous change is the window system's report, seen on the native window.
            if (isGeometry(event) && !event->spontaneous() && !placing_ && !MainMoving)
                programChanged(sat);
            else if (event->type() == QEvent::Hide)
                sat.requests.done(); // a hidden window's requests are not answered
            return false;
        }
        if (watched == sat.handle) {
            if (isGeometry(event))
                queueReport(sat);
            return false;
        }
    }
    return false;
}

void Docking::watchHandle(Sat& sat) {
    QWindow* handle = sat.s.window->windowHandle();
    if (handle && handle != sat.handle) {
        sat.handle = handle;
        handle->installEventFilter(this);
    }
}

QRect Docking::mainBounds() const {
    return main_->geometry().marginsAdded(mainFrame_.value_or(QMargins()));
}

// Where the program has the satellite: its last request while that is on its way.
QRect Docking::proposedBounds(const Sat& sat) const {
    return sat.requests.awaiting ? sat.want : outerBounds(sat.s.window);
}

// The main window -------------------------------------------------------------------------------

void Docking::mainChanged() {
    if (!ready_) {
        settle_.start(kQuietMs); // placed once it has been still for a moment
        return;
    }
    const QRect now = mainBounds();
    if (now.topLeft() != mainKnown_.topLeft())
        carry(now);
    mainKnown_ = now;
}

void Docking::frameChanged() {
    if (!main_)
        return;
    if (const std::optional<QMargins> frame = frameExtents(main_))
        mainFrame_ = frame;
    mainChanged();
}

bool Docking::becomeReady() {
    // The main window's frame may be published before its own placement has taken it in: its
    // geometry is then still the unframed one, a frame's width off.
    if (!main_ || !main_->isVisible() || outerBoundsPending(main_))
        return false;
    mainFrame_ = frameExtents(main_);
    if (!mainFrame_)
        return false;
    ready_ = true;
    mainKnown_ = mainBounds();
    qCDebug(lcDocking) << "ready: main" << mainKnown_ << "frame" << *mainFrame_;
    // The layout as placed so far (the restored one) passes the rules against the main window,
    // from where the program put each satellite: the window system's notices of its first,
    // unframed place may still be on their way and say nothing of it.
    for (Sat& sat : sats_)
        if (sat.alive)
            evaluate(sat, false, sat.placed ? std::optional(sat.want) : std::nullopt);
    return true;
}

void Docking::carry(const QRect& main) {
    // A satellite moved just before is settled first, against where the main window was.
    bool outside = false;
    for (const Sat& sat : sats_)
        outside = outside || (sat.alive && sat.change == Change::Outside);
    if (outside && !buttonsHeld_()) {
        for (Sat& sat : sats_)
            if (sat.alive && sat.change == Change::Outside)
                evaluate(sat, outerBounds(sat.s.window).topLeft() == sat.want.topLeft());
    }
    MainMoving = 1;
    for (Sat& sat : sats_) {
        if (!sat.alive)
            continue;
        const DockFields fields{*sat.s.Docked, *sat.s.DockOffset};
        if (const std::optional<QRect> to =
                CarriedSatellite(sat.s.edge, main, false, proposedBounds(sat), fields)) {
            sat.change = Change::None;
            place(sat, *to);
        }
    }
    MainMoving = 0;
}

// The satellites --------------------------------------------------------------------------------

void Docking::Requests::asking(const QRect& before, const QRect& bounds) {
    if (awaiting)
        passed.push_back(asked);
    else
        passed.assign(1, before);
    if (passed.size() > kMaxPassed)
        passed.erase(passed.begin());
    asked = bounds;
    awaiting = true;
    since.start();
}

Docking::Requests::Report Docking::Requests::report(const QRect& now) {
    if (now == asked) {
        done();
        return Report::Answered;
    }
    if (std::find(passed.begin(), passed.end(), now) != passed.end()) {
        since.start(); // still answering, if slowly
        return Report::Late;
    }
    return Report::Other;
}

void Docking::Requests::done() {
    awaiting = false;
    passed.clear();
}

void Docking::asked(Sat& sat, const QRect& before, const QRect& bounds) {
    if (!onScreen(sat.s.window)) {
        sat.requests.done(); // a hidden window's requests are not answered
        return;
    }
    sat.requests.asking(before, bounds);
    if (!settle_.isActive())
        settle_.start(kQuietMs);
}

void Docking::place(Sat& sat, const QRect& bounds) {
    sat.want = bounds;
    QWidget* w = sat.s.window;
    const QRect before = outerBounds(w);
    if (bounds == before) {
        // Already there, or a late report shows it there while a request is on its way: then
        // the answer to that request puts it back (reported()).
        return;
    }
    placing_ = true;
    setOuterBounds(w, bounds);
    placing_ = false;
    asked(sat, before, bounds);
}

void Docking::evaluate(Sat& sat, bool noMove, const std::optional<QRect>& from) {
    const bool byManager = sat.change == Change::Outside && sat.otherAnswer;
    sat.change = Change::None;
    sat.otherAnswer = false;
    const QRect proposed = from.value_or(proposedBounds(sat));
    const DockFields before{*sat.s.Docked, *sat.s.DockOffset};
    const docking::SatellitePlacement p = SatellitePositionChanging(
        sat.s.edge, mainKnown_, proposed, noMove, MainMoving != 0, before);
    qCDebug(lcDocking) << sat.s.window->objectName() << "evaluate" << proposed << "main"
                       << mainKnown_ << "->" << p.bounds << "docked" << p.fields.Docked
                       << p.fields.DockOffset << "by manager" << byManager;
    sat.want = proposed;
    if (byManager && before.Docked != 0 && p.fields.Docked == 0)
        return; // put elsewhere than asked by the window manager, not moved away by the user
    *sat.s.Docked = p.fields.Docked;
    *sat.s.DockOffset = p.fields.DockOffset;
    if (p.bounds == proposed && !from)
        return;
    if (sat.refused == std::pair{p.bounds, proposed})
        return; // asked before and put here instead: the window manager will not have it there
    place(sat, p.bounds);
}

// A placement by the program (the restore, a refit): it passes the rules as a user's move does.
void Docking::programChanged(Sat& sat) {
    const QRect request = outerBounds(sat.s.window);
    asked(sat, sat.want, request);
    if (ready_) {
        sat.programMoved = sat.programMoved || request.topLeft() != sat.want.topLeft();
        sat.change = Change::Program;
        if (!programQueued_) {
            programQueued_ = true;
            QMetaObject::invokeMethod(this, &Docking::runProgramChanges, Qt::QueuedConnection);
        }
    }
    // Until then the layout passes the rules as a whole, once the main window is placed.
    sat.want = request;
    sat.placed = true;
}

void Docking::runProgramChanges() {
    programQueued_ = false;
    for (Sat& sat : sats_) {
        if (!sat.alive || sat.change != Change::Program)
            continue;
        const bool noMove = !sat.programMoved;
        sat.programMoved = false;
        evaluate(sat, noMove);
    }
}

void Docking::queueReport(Sat& sat) {
    if (sat.reportQueued)
        return;
    sat.reportQueued = true;
    // Read once the widget has taken the report in.
    QMetaObject::invokeMethod(
        this,
        [this, &sat] {
            sat.reportQueued = false;
            reported(sat);
        },
        Qt::QueuedConnection);
}

void Docking::reported(Sat& sat) {
    const QWidget* w = sat.alive;
    if (!w || !w->isVisible())
        return;
    const QRect now = outerBounds(w);
    qCDebug(lcDocking) << w->objectName() << "reported" << now << "asked"
                       << (sat.requests.awaiting ? sat.requests.asked : QRect());
    bool other = false;
    if (sat.requests.awaiting) {
        switch (sat.requests.report(now)) {
        case Requests::Report::Answered:
            sat.refused.reset();
            if (now != sat.want)
                place(sat, sat.want); // asked for more meanwhile (the main window went on)
            return;
        case Requests::Report::Late:
            return;
        case Requests::Report::Other:
            qCDebug(lcDocking) << w->objectName() << "answered elsewhere";
            sat.refused = std::pair{sat.requests.asked, now};
            sat.requests.done();
            other = true;
            break;
        }
    }
    if (!ready_ || now == sat.want)
        return;
    sat.change = Change::Outside;
    sat.otherAnswer = other;
    settle_.start(kQuietMs);
}

bool Docking::Idle() const {
    return !settle_.isActive() && !programQueued_ &&
           std::none_of(sats_.begin(), sats_.end(),
                        [](const Sat& sat) { return sat.alive && sat.requests.awaiting; });
}

void Docking::settle() {
    if (!ready_ && !becomeReady())
        return;
    bool outside = false;
    for (const Sat& sat : sats_)
        outside = outside || (sat.alive && sat.change == Change::Outside);
    const bool held = outside && buttonsHeld_();
    bool again = false;
    for (Sat& sat : sats_) {
        if (!sat.alive)
            continue;
        if (sat.requests.awaiting) {
            if (sat.requests.since.elapsed() < kAnswerMs) {
                again = true;
                continue;
            }
            // No answer: the window system kept the window where it was, or said nothing.
            sat.requests.done();
            const QRect now = outerBounds(sat.s.window);
            qCDebug(lcDocking) << sat.s.window->objectName() << "no answer" << now;
            if (now == sat.requests.asked && now != sat.want)
                place(sat, sat.want);
            else if (now != sat.requests.asked)
                sat.want = now;
        }
        if (sat.change != Change::Outside)
            continue;
        if (held) {
            again = true; // the drag is not over: the window manager still has the window
            continue;
        }
        evaluate(sat, outerBounds(sat.s.window).topLeft() == sat.want.topLeft());
    }
    if (again)
        settle_.start(kPollMs);
}

} // namespace ortavina
