#pragma once

#include "player/playback.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TTools;
}

namespace ortavina {

class Dialogs;
class Programs;

// What the player settings dialog works through.
struct PlayerSettingsServices {
    Dialogs& dialogs;
    // The desktop's command for playing mp3 files ("registry" value); empty when there is none.
    std::function<QString()> readPlayerCommand;
    Programs* programs = nullptr; // starts the installer from the disc
    // Starts and connects the external player for the trial run; nothing when it does not.
    ExternalPlayerFactory connectPlayer;
};

// The program file in a command string: one leading quote skipped, cut at the next quote.
QString programFromCommand(const QString& command);

// Tools, the player settings dialog: the external player (recommended) or the built-in one,
// the external player's path, and a trial run that proves the choice before OK closes it.
// winampPath is the caller's: the constructor may fill or empty it, whatever the result.
class TTools : public QDialog {
    Q_OBJECT
public:
    TTools(QWidget* owner, QString& winampPath, PlayerSettingsServices& services);
    ~TTools() override;

    // 0: the external player, 1: the built-in one.
    int ItemIndex() const;
    void SetItemIndex(int index);
    QString PathText() const;
    void SetPathText(const QString& text);

    void Button1Click(); // browse
    void BitBtn1Click(); // OK: closes the dialog only when the choice holds

private:
    bool trialRun(); // true when the user heard the trial sound

    PlayerSettingsServices& services_;
    std::unique_ptr<Ui::TTools> ui;
};

} // namespace ortavina
