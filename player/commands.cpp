/*
 * Turns menu items, shortcut keys, toolbar buttons, the position bar and a double-click on a
 * bookmark into calls on playback, volume, the book's session, the listening comforts and the
 * reader. A menu item or key arrives as a table entry through Trigger(), which calls the handler
 * stored in it; a toolbar button arrives through Click(), which picks its handler by a switch, and
 * the two routes share many handlers. Every route sends commandGiven before it acts. Windows are
 * reached only through CommandWindows, and the sound-confirmation and reading flags are read from
 * their owners each time, so no copy here can go stale.
 */
#include "player/commands.h"

#include "platform/beeper.h"
#include "platform/guarded.h"
#include "player/bookprogress.h"
#include "player/booksession.h"
#include "player/comfortreading.h"
#include "player/listeningcontrol.h"
#include "player/volume.h"

namespace ortavina {
namespace {

// Added to a key code, it makes a shortcut with Ctrl: kCtrl + 84 is 16468. Other rows of the table
// hold such sums written out, as 16464 for 16384 + 80.
constexpr int kCtrl = 16384;

} // namespace

// The references are kept, not copied, so what they refer to must outlive this object. Either
// beeper may be null, and its beep is then left out.
Commands::Commands(Playback& playback, Volume& volume, BookSession& session, Listening& listening,
                   BookProgress& progress, ComfortReading& reading, CommandWindows& windows,
                   Beeper* beeper, Beeper* activationBeeper, QObject* parent)
    : QObject(parent), playback_(playback), volume_(volume), session_(session),
      listening_(listening), progress_(progress), reading_(reading), windows_(windows),
      beeper_(beeper), activationBeeper_(activationBeeper) {
    // Each row gives the item's name, caption, shortcut value, a flag and the handler. The names
    // are keys: Entry() looks them up and SwitchKeys() addresses items by them, so a renamed row
    // loses both. An empty row has neither name nor handler. The shortcuts of the fragment,
    // chapter and link items are only their starting values, since SwitchKeys() gives the windows
    // others without changing this table.
    entries_ = {
        {"N2", QStringLiteral("Читать/Пауза"), 16464, true, &Commands::N2Click},
        {"N3", QStringLiteral("Стоп"), 16467, true, &Commands::N3Click},
        {"N7", QStringLiteral("Стоп с закладкой"), 16474, true, &Commands::ToolButton3Click},
        {},
        {"N17", QStringLiteral("Громкость увеличить"), 16456, true, &Commands::N17Click},
        {"N18", QStringLiteral("Громкость уменьшить"), 16460, true, &Commands::N18Click},
        {},
        {"N11", QStringLiteral("Вперед"), 16462, true, &Commands::ToolButton7Click},
        {"N12", QStringLiteral("Назад"), 16450, true, &Commands::ToolButton6Click},
        {},
        {"N4", QStringLiteral("Следующий фрагмент"), 34, true, &Commands::ToolButton8Click},
        {"N5", QStringLiteral("Предыдущий фрагмент"), 33, true, &Commands::ToolButton5Click},
        {},
        {"N14", QStringLiteral("Следующая глава"), 16418, true, &Commands::ToolButton13Click},
        {"N15", QStringLiteral("Предыдущая глава"), 16417, true, &Commands::ToolButton14Click},
        {},
        {"N8", QStringLiteral("Поставить закладку"), 16461, true, &Commands::N8Click},
        {"N19", QStringLiteral("Удалить закладку"), 16430, true, &Commands::N19Click},
        {"N20", QStringLiteral("Переименовать закладку"), 16466, true, &Commands::N20Click},
        {"N1", QStringLiteral("Разработчик"), 49220, false, &Commands::N1Click},
        {},
        {"N22", QStringLiteral("Инфо"), 114, true, &Commands::N22Click},
        {"N23", QStringLiteral("Закладки"), 115, true, &Commands::N23Click},
        {"N24", QStringLiteral("Иллюстрации"), 116, true, &Commands::N24Click},
        {"N25", QStringLiteral("Следующее окно"), 9, true, &Commands::N25Click},
        {},
        {"N27", QStringLiteral("Включить/Выключить Звуковое подтверждение"), 16496, true,
         &Commands::N27Click},
        // Never shown; its first letter is a Latin C.
        {"N28", QStringLiteral("Cледующая ссылка"), 40, false, &Commands::N28Click},
        {"N29", QStringLiteral("Предыдущая ссылка"), 38, false, &Commands::N29Click},
        {"N30", QStringLiteral("Пред"), 37, false, &Commands::N29Click},
        {"N31", QStringLiteral("След"), 39, false, &Commands::N28Click},
        {},
        {"N33", QStringLiteral("Справка"), 112, true, &Commands::N33Click},
        // Listening comforts, on keys no window of the program takes.
        {},
        {"N34", QStringLiteral("Медленнее"), 117, true, &Commands::N34Click},
        {"N35", QStringLiteral("Быстрее"), 118, true, &Commands::N35Click},
        {"N36", QStringLiteral("Обычная скорость"), 119, true, &Commands::N36Click},
        {"N37", QStringLiteral("Таймер сна"), 120, true, &Commands::N37Click},
        {"N38", QStringLiteral("Озвучивать названия"), kCtrl + 113, true, &Commands::N38Click},
        {"N39", QStringLiteral("Где я"), 122, true, &Commands::N39Click},
        {"N40", QStringLiteral("Ровный голос"), 123, true, &Commands::N40Click},
        {"N41", QStringLiteral("Комфортное чтение"), kCtrl + 84, true,
         &Commands::ToolButton16Click},
    };
}

const CommandEntry* Commands::Entry(const char* name) const {
    for (const CommandEntry& entry : entries_) {
        // Empty rows have a null name and are passed over. The whole name must match, so "N1" does
        // not find "N11". The pointer returned leads into entries_ and is valid only while that
        // table stays as it is.
        if (entry.name && qstrcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}

void Commands::Trigger(const CommandEntry& entry) {
    // An empty row does nothing and is not announced as a command either.
    if (!entry.handler)
        return;
    // Sent here and not by the handlers, so code that calls a handler directly goes without the
    // signal.
    emit commandGiven();
    (this->*entry.handler)();
}

// The transport buttons are redrawn before the command runs, so whatever playback shows afterwards
// has the last word. The other buttons leave that group as it is.
void Commands::Click(ToolButton button) {
    // Play, Pause and Stop behave as one group: the pressed one is down, the others up.
    switch (button) {
    case ToolButton::Play:
        windows_.ShowTransport(TransportButton::Play);
        break;
    case ToolButton::Pause:
        windows_.ShowTransport(TransportButton::Pause);
        break;
    case ToolButton::Stop:
        windows_.ShowTransport(TransportButton::Stop);
        break;
    default:
        break;
    }
    emit commandGiven();
    switch (button) {
    case ToolButton::Play:
        return ToolButton1Click();
    case ToolButton::Pause:
        return ToolButton2Click();
    // The toolbar's Stop takes the same path as item N7, a stop with a bookmark; the plain stop is
    // reached only through item N3.
    case ToolButton::Stop:
        return ToolButton3Click();
    case ToolButton::PreviousFragment:
        return ToolButton5Click();
    case ToolButton::JumpBack:
        return ToolButton6Click();
    case ToolButton::JumpForward:
        return ToolButton7Click();
    case ToolButton::NextFragment:
        return ToolButton8Click();
    case ToolButton::Bookmarks:
        return ToolButton10Click();
    case ToolButton::Information:
        return ToolButton11Click();
    case ToolButton::Illustrations:
        return ToolButton12Click();
    case ToolButton::NextChapter:
        return ToolButton13Click();
    case ToolButton::PreviousChapter:
        return ToolButton14Click();
    case ToolButton::PlayerSettings:
        return ToolButton15Click();
    case ToolButton::ComfortReading:
        return ToolButton16Click();
    }
}

// The position bar has no row in the table and no ToolButton, so the signal is sent here, ahead of
// the seek.
void Commands::TrackChange(int value) {
    emit commandGiven();
    playback_.SeekBar(value);
}

void Commands::BookmarkDblClick() {
    emit commandGiven();
    session_.ResumeBookmark();
}

// Transport and navigation ----------------------------------------------------------------------

void Commands::ToolButton1Click() {
    playback_.Play();
}

void Commands::ToolButton2Click() {
    playback_.Pause();
}

void Commands::ToolButton3Click() {
    session_.ToolButton3Click();
}

void Commands::N2Click() {
    // TogglePlay() tells which way it went: true means playback is now paused, and the notice
    // reads "Пауза".
    const bool paused = playback_.TogglePlay();
    // In the words of the button it pressed.
    windows_.Notify(paused ? QStringLiteral("Пауза") : QStringLiteral("Читать"));
}

void Commands::N3Click() {
    playback_.PlainStop();
}

void Commands::ToolButton6Click() {
    playback_.JumpBack();
}

void Commands::ToolButton7Click() {
    playback_.JumpForward();
}

void Commands::ToolButton8Click() {
    playback_.NextFragment();
}

void Commands::ToolButton5Click() {
    playback_.PreviousFragment();
}

void Commands::ToolButton13Click() {
    playback_.NextChapter();
}

void Commands::ToolButton14Click() {
    playback_.PreviousChapter();
}

void Commands::N17Click() {
    volume_.N17Click();
}

void Commands::N18Click() {
    volume_.N18Click();
}

// Bookmarks, the player and reading ------------------------------------------------------------

void Commands::N8Click() {
    session_.N8Click();
}

void Commands::N19Click() {
    session_.N19Click();
}

void Commands::N20Click() {
    session_.N20Click();
}

void Commands::ToolButton15Click() {
    session_.ToolButton15Click();
}

void Commands::ToolButton16Click() {
    // ReaderOn has already flipped when this returns, even if the launch found no text: from 0 it
    // becomes 1 and the button shows pressed. ComfortReading checks for a reader later, from the
    // event loop, and reports the mode's end through readerOnChanged, so the button must follow
    // that signal too.
    reading_.ToolButton16Click();
    // The click itself toggled the button: it shows the mode, not the click.
    windows_.ShowReading(reading_.ReaderOn != 0);
}

// Listening comforts ---------------------------------------------------------------------------

void Commands::N34Click() {
    listening_.Slower();
}

void Commands::N35Click() {
    listening_.Faster();
}

void Commands::N36Click() {
    listening_.NormalSpeed();
}

void Commands::N37Click() {
    listening_.StepSleep();
}

void Commands::N38Click() {
    listening_.ToggleSpeech();
}

void Commands::N40Click() {
    listening_.ToggleEvenVoice();
}

void Commands::N39Click() {
    progress_.Measure(); // asked before the first sound: the lengths are wanted now
    const QString text = progress_.Spoken();
    // Exactly one of the two gives the answer: the voice when speech is on, the window otherwise.
    if (listening_.Speaks())
        listening_.Announce(text);
    else
        windows_.Tell(text);
}

// Windows, keys and beeps -----------------------------------------------------------------------

ActiveWindow Commands::activeWindow() const {
    // The first active window in this order wins. With none active the result is None, for which
    // switchedKeys() returns nothing.
    for (const ActiveWindow w : {ActiveWindow::Main, ActiveWindow::Bookmarks,
                                 ActiveWindow::Information, ActiveWindow::Illustrations}) {
        if (windows_.IsActive(w))
            return w;
    }
    return ActiveWindow::None;
}

// Has to run whenever the active window changes, as nothing else here moves these keys from one
// set of items to the other.
void Commands::SwitchKeys() {
    const auto keys = switchedKeys(activeWindow());
    if (!keys)
        return; // another window: the keys stay as they were
    for (const SwitchedKey& key : *keys)
        windows_.SetShortcut(key.name, shortcutKey(key.shortcut));
}

// Only the value 1 turns the beep on; the setting is read at each call, so N27Click() takes effect
// at once.
void Commands::beep() {
    if (session_.SoundConfirm() == 1 && beeper_)
        beeper_->MessageBeep();
}

void Commands::FormActivate() {
    if (session_.SoundConfirm() == 1 && activationBeeper_)
        activationBeeper_->MessageBeep();
}

// The menu items show a window, while the toolbar buttons for the same three windows toggle it.
void Commands::N22Click() {
    windows_.ShowSatellite(ActiveWindow::Information);
}

void Commands::N23Click() {
    windows_.ShowSatellite(ActiveWindow::Bookmarks);
}

void Commands::N24Click() {
    windows_.ShowSatellite(ActiveWindow::Illustrations);
}

void Commands::ToolButton10Click() {
    windows_.ToggleSatellite(ActiveWindow::Bookmarks);
}

void Commands::ToolButton11Click() {
    windows_.ToggleSatellite(ActiveWindow::Information);
}

void Commands::ToolButton12Click() {
    windows_.ToggleSatellite(ActiveWindow::Illustrations);
}

void Commands::N25Click() {
    // This order must stay the one nextWindow() counts in, because its result is used as an index
    // into this array.
    const ActiveWindow order[4] = {ActiveWindow::Main, ActiveWindow::Bookmarks,
                                   ActiveWindow::Information, ActiveWindow::Illustrations};
    int active = -1;
    bool visible[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (windows_.IsActive(order[i]))
            active = i;
        visible[i] = windows_.IsVisible(order[i]);
    }
    // With no program window active there is no place to step from, and -1 must not reach the
    // array. With the main window active and the bookmarks hidden, visible is {true, false, true,
    // false}, nextWindow(0, visible) gives 2 and the information window is activated.
    if (active >= 0)
        windows_.Activate(order[nextWindow(active, visible)]);
}

void Commands::N27Click() {
    // Swaps 0 and 1: 1 - 0 is 1 and 1 - 1 is 0.
    session_.SetSoundConfirm(1 - session_.SoundConfirm());
}

// Only the two page windows have links to step through. With any other window active the command
// does nothing and makes no beep, though Trigger() has already sent commandGiven.
void Commands::linkStep(bool next) {
    for (const ActiveWindow page : {ActiveWindow::Information, ActiveWindow::Illustrations}) {
        if (windows_.IsActive(page)) {
            windows_.StepLink(page, next);
            beep();
            return;
        }
    }
}

void Commands::N28Click() {
    linkStep(true);
}

void Commands::N29Click() {
    linkStep(false);
}

void Commands::N33Click() {
    windows_.ShowHelp();
}

void Commands::N1Click() {
    windows_.ShowAbout();
}

} // namespace ortavina
