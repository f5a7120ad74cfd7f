#pragma once

#include "platform/pointer.h"
#include "windows/dockingrules.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;
class QWindow;

namespace ortavina {

// The docking rules applied to the real windows: the satellites snap to the main window's edges
// and a move of the main window carries the docked ones along.
//
// The window system tells where a window went only after the fact, and while the user drags a
// window its position belongs to the window manager. So the rules work on the outer (frame)
// bounds as reported: a satellite moved from outside is snapped once its move is over (nothing
// moved it for a moment and no mouse button is held); a move of the main window carries the
// docked satellites at once; the program's own placements of a satellite pass the rules too.
// Requests on their way are told apart from the window system's later answers to them, so that
// a late answer neither undocks nor shifts a satellite, and a window that the window manager put
// elsewhere than asked is not asked again.
class Docking : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    struct Satellite {
        QWidget* window;
        docking::DockEdge edge;
        int* Docked;
        int* DockOffset;
    };
    template <class Window> static Satellite satellite(Window* window, docking::DockEdge edge) {
        return {window, edge, &window->Docked, &window->DockOffset};
    }

    // `buttonsHeld` tells whether the user still holds a mouse button (a drag not yet over).
    Docking(QWidget* main, std::vector<Satellite> satellites,
            std::function<bool()> buttonsHeld = pointerButtonsHeld);
    ~Docking() override;
    Docking(const Docking&) = delete;
    Docking& operator=(const Docking&) = delete;

    // 1 while the main window carries its satellites.
    int MainMoving = 0;

    // Nothing left to do until a window moves again: no answer awaited, no look due.
    bool Idle() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the program asked of a satellite's window that the window system has not shown yet.
    struct Requests {
        bool awaiting = false;
        QRect asked;               // the last request
        std::vector<QRect> passed; // where it was, and earlier requests: late reports of these
        QElapsedTimer since;
        // A report that is neither: moved by the user, or put elsewhere by the window manager.
        enum class Report { Answered, Late, Other };
        void asking(const QRect& before, const QRect& bounds);
        Report report(const QRect& now);
        void done();
    };
    enum class Change { None, Program, Outside };
    struct Sat {
        Satellite s{};
        QPointer<QWidget> alive;  // cleared when the window goes, before its owner
        QPointer<QWindow> handle; // its native window, whose reports are watched
        QRect want;               // where the rules put it
        Requests requests;
        // The last request that the window manager answered with another place.
        std::optional<std::pair<QRect, QRect>> refused;
        Change change = Change::None;
        bool otherAnswer = false;  // the outside change may be the window manager's answer
        bool programMoved = false; // a program change not yet through the rules moved it
        bool reportQueued = false;
        bool placed = false; // the program has placed it (want holds where)
    };

    void watchHandle(Sat& sat);
    void asked(Sat& sat, const QRect& before, const QRect& bounds);
    void programChanged(Sat& sat);
    void runProgramChanges();
    void queueReport(Sat& sat);
    void reported(Sat& sat);
    void mainChanged();
    void frameChanged();
    bool becomeReady();
    void settle();
    void evaluate(Sat& sat, bool noMove, const std::optional<QRect>& from = std::nullopt);
    void place(Sat& sat, const QRect& bounds);
    void carry(const QRect& main);
    QRect proposedBounds(const Sat& sat) const;
    QRect mainBounds() const;

    QPointer<QWidget> main_;
    std::vector<Sat> sats_;
    std::function<bool()> buttonsHeld_;
    QTimer settle_;
    std::optional<QMargins> mainFrame_;
    QRect mainKnown_;
    bool ready_ = false; // the main window is framed and placed: the rules can run
    bool placing_ = false;
    bool programQueued_ = false;
};

} // namespace ortavina
