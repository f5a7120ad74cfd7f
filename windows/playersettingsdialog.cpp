/*
 * Lets the user choose between the built-in player and Winamp, and accepts Winamp only after a
 * trial run the user confirms. The constructor finds a starting path, from the caller or from the
 * registered player command, and puts it in the path field. The OK button works on that field and
 * the two switches in a loop, asking, installing or changing the choice until the dialog is
 * accepted or left open for another try. The caller then reads the outcome through ItemIndex and
 * PathText.
 */
#include "windows/playersettingsdialog.h"

#include "ui_playersettingsdialog.h"

#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/nativepath.h"
#include "platform/programs.h"

#include <QFileInfo>

namespace ortavina {
namespace {

const QString kCaption = QStringLiteral("Настройка");
const QString kNotInstalled =
    QStringLiteral("На Вашем компьютере программа Winamp не установлена. Установить?");
const QString kInstalledWell = QStringLiteral("Установка программы Winamp прошла успешно?");
const QString kWrongPath = QStringLiteral("Путь до программы Winamp указан неверно");
const QString kTrialComing = QStringLiteral("Сейчас будет произведен пробный запуск Winamp");
const QString kNoConnection = QStringLiteral(
    "Связь с Winamp установить не удалось, попробуйте использовать Windows Media Player");
const QString kTrialWell = QStringLiteral("Запуск Winamp прошел успешно?");
const QString kTryBuiltIn = QStringLiteral("Попробуйте использовать Windows Media Player");

// Files on the book's disc, beside start.ini.
QString onDisc(const QString& relative) {
    // The relative part has to begin with a slash, as the one at the end of the folder is removed:
    // from "/" itself, "/test" stays "/test".
    QString dir = currentDirectory();
    if (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir + relative;
}

} // namespace

// Takes the program out of a command line: "C:\Winamp\winamp.exe" "%1" gives C:\Winamp\winamp.exe,
// without the quotes. Text with no quotes comes back whole.
QString programFromCommand(const QString& command) {
    QString path = command.startsWith(QLatin1Char('"')) ? command.mid(1) : command;
    const qsizetype quote = path.indexOf(QLatin1Char('"'));
    if (quote >= 0)
        path.truncate(quote);
    return path;
}

TTools::TTools(QWidget* owner, QString& winampPath, PlayerSettingsServices& services)
    : QDialog(owner), services_(services), ui(std::make_unique<Ui::TTools>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // winampPath is the caller's own string and is changed here: filled from the registered
    // command when empty, and cleared when no such file exists. A path that was given but is gone
    // is cleared, not looked up again.
    if (winampPath.isEmpty() && services_.readPlayerCommand) {
        const QString command = services_.readPlayerCommand();
        if (!command.isEmpty())
            winampPath = programFromCommand(command);
    }
    if (winampPath.isEmpty() || !QFileInfo::exists(winampPath))
        winampPath.clear();
    ui->Path->setText(winampPath);
    connect(ui->Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(ui->BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where Ui::TTools is a complete type, as the unique_ptr needs in order to delete
// it.
TTools::~TTools() = default;

// 0 stands for Winamp and 1 for the built-in player; SetItemIndex takes everything but 1 as 0.
int TTools::ItemIndex() const {
    return ui->SwitchItem1->isChecked() ? 1 : 0;
}

void TTools::SetItemIndex(int index) {
    (index == 1 ? ui->SwitchItem1 : ui->SwitchItem0)->setChecked(true);
}

QString TTools::PathText() const {
    return ui->Path->text();
}

void TTools::SetPathText(const QString& text) {
    ui->Path->setText(text);
}

void TTools::Button1Click() {
    const QString chosen =
        services_.dialogs.openProgramFile(this, QStringLiteral("Укажите файл Winamp.exe"),
                                          QStringLiteral("Winamp.exe (*)"), ui->Path->text());
    // An empty answer means nothing was chosen, and the path stays as it was.
    if (!chosen.isEmpty())
        ui->Path->setText(chosen);
}

void TTools::BitBtn1Click() {
    Dialogs& d = services_.dialogs;
    // Each continue follows a change to the switch or the path, and the next pass judges the new
    // state: choosing the built-in player, for one, leads straight to accept.
    for (;;) {
        if (ItemIndex() != 0) {
            accept(); // the built-in player: nothing to prove
            return;
        }
        if (ui->Path->text().isEmpty()) {
            if (d.messageBox(this, kNotInstalled, kCaption, MbButtons::YesNo, MbIcon::Question) !=
                MbResult::Yes) {
                SetItemIndex(1);
                continue;
            }
            if (services_.programs) // a missing installer is not told apart: the user is asked
                services_.programs->startDetached(
                    onDisc(QStringLiteral("/Distributs/winamp291_full.exe")), {});
            if (d.messageBox(this, kInstalledWell, kCaption, MbButtons::YesNo, MbIcon::Question) !=
                MbResult::Yes) {
                SetItemIndex(1);
                continue;
            }
            // The installer runs on its own, so its result is looked for in the registered command
            // once the user says it is done. If there is none, the path is still empty and goes on
            // to the test below.
            const QString command =
                services_.readPlayerCommand ? services_.readPlayerCommand() : QString();
            if (!command.isEmpty()) {
                ui->Path->setText(programFromCommand(command));
                continue;
            }
        }
        // Only a program that can be run: anything else would try some other player instead.
        if (!isExecutableFile(ui->Path->text())) {
            d.messageBox(this, kWrongPath, kCaption, MbButtons::Ok, MbIcon::Error);
            // Offers the file choice at once but does not try the result: the user presses OK
            // again, and the checks start over.
            Button1Click();
            return; // stays open
        }
        d.messageBox(this, kTrialComing, kCaption, MbButtons::Ok, MbIcon::Information);
        // A failed trial leaves the dialog open with its path and choice unchanged.
        if (trialRun())
            accept();
        return;
    }
}

// Connects to the player, plays the test file from the disc and takes the user's answer as the
// result, since only the user can tell whether it was heard. No player, or no way to connect one,
// counts as failure.
bool TTools::trialRun() {
    Dialogs& d = services_.dialogs;
    std::unique_ptr<PlaybackBackend> player =
        services_.connectPlayer ? services_.connectPlayer(ui->Path->text()) : nullptr;
    if (!player) {
        d.messageBox(this, kNoConnection, kCaption, MbButtons::Ok, MbIcon::Error);
        return false;
    }
    player->Load(onDisc(QStringLiteral("/test")));
    player->Play();
    // The question waits for its answer while the player still exists, so the sound can go on
    // behind it.
    const bool heard = d.messageBox(this, kTrialWell, kCaption, MbButtons::YesNo,
                                    MbIcon::Question) == MbResult::Yes;
    // Comes before the advice below, so that the player is closed by the time that message shows.
    player.reset(); // closes the player, whatever the answer
    if (!heard)
        d.messageBox(this, kTryBuiltIn, kCaption, MbButtons::Ok, MbIcon::Error);
    return heard;
}

} // namespace ortavina
