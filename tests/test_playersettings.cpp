// The player settings: the dialog's OK loop, its path, the start-up choice and the settings button.
#include "platform/defaultplayer.h"
#include "platform/programs.h"
#include "player/texts.h"
#include "support.h"
#include "windows/bookmarkswindow.h"
#include "windows/playersettingsdialog.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// The messages are compared character by character, so a change of wording in the dialog needs the
// same change here. This one comes when the path is empty: No switches to the built-in player, Yes
// starts the installer.
const QString kNotInstalled =
    QStringLiteral("На Вашем компьютере программа Winamp не установлена. Установить?");
// Asked after the installer was started, even if the start failed. No falls back to the built-in
// player; Yes makes the dialog read the desktop's command again.
const QString kInstalledWell = QStringLiteral("Установка программы Winamp прошла успешно?");
const QString kWrongPath = QStringLiteral("Путь до программы Winamp указан неверно");
const QString kTrialComing = QStringLiteral("Сейчас будет произведен пробный запуск Winamp");
// Shown when the factory gave no backend. The dialog stays open with the path as it was.
const QString kNoConnection = QStringLiteral(
    "Связь с Winamp установить не удалось, попробуйте использовать Windows Media Player");
// Asked while the trial sound plays; only Yes lets the dialog close with the external player.
const QString kTrialWell = QStringLiteral("Запуск Winamp прошел успешно?");
// Shown when the sound was not heard. It only advises: the choice stays on the external player.
const QString kTryBuiltIn = QStringLiteral("Попробуйте использовать Windows Media Player");

class RecordingPrograms : public Programs {
public:
    QStringList started;
    // Nothing is run. The program's path is kept, the arguments are dropped, and the empty result
    // reports a failed start.
    std::optional<qint64> startDetached(const QString& program, const QStringList&) override {
        started.append(program);
        return std::nullopt; // the disc's installer is not there
    }
    bool runBriefly(const QString&, const QStringList&, int) override { return false; }
    std::optional<qint64> parentOf(qint64) override { return std::nullopt; }
};

// The dialog over scripted answers, in a book folder with its trial sound.
struct Desk {
    Desk() {
        // The trial sound is the file named test, without an extension, in the book folder.
        book.mp3("test");
        // The services reach back into this Desk, so it must not be moved. The command is read
        // from registry at each call, which lets a test change it after the dialog was built; the
        // last lambda plays the part of connecting to a player.
        services = std::make_unique<PlayerSettingsServices>(PlayerSettingsServices{
            dialogs, [this] { return registry; }, &programs,
            [this](const QString& path) {
                tried.append(path);
                if (!connects)
                    return std::unique_ptr<PlaybackBackend>();
                auto player = std::make_unique<ScriptedBackend>(ScriptedBackend::Clock{}, true);
                // The ownership goes to the dialog, so this pointer is good only while the dialog
                // holds the player. Read it during a message, not after the click.
                trial = player.get();
                return std::unique_ptr<PlaybackBackend>(std::move(player));
            }});
    }
    QStringList shown() const {
        QStringList texts;
        for (const auto& m : dialogs.messages)
            texts.append(m.text);
        return texts;
    }
    TempBook book;
    ScriptedDialogs dialogs;
    RecordingPrograms programs;
    // The command line the desktop would give for its player; empty means that none is registered.
    QString registry;
    bool connects = true;
    QStringList tried;
    ScriptedBackend* trial = nullptr;
    std::unique_ptr<PlayerSettingsServices> services;
};

} // namespace

// One leading quote is skipped, and the text is taken up to the next quote or the end. Without a
// leading quote the arguments come along: /opt/my player/run -x "a" is cut just before the quote
// and keeps the blank. With two leading quotes the second ends the program at once, so the result
// is empty.
TEST(PlayerSettings, TheProgramIsTakenFromACommandLikeThis) {
    const struct {
        const char* name;
        QString command;
        QString program;
    } cases[] = {
        {"quoted, with arguments", "\"/usr/bin/audacious\" %U", "/usr/bin/audacious"},
        {"unquoted, blanks kept up to a quote", "/opt/my player/run -x \"a\"",
         "/opt/my player/run -x "},
        {"bare", "/usr/bin/vlc", "/usr/bin/vlc"},
        {"only one leading quote is skipped", "\"\"/x", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(programFromCommand(c.command), c.program) << c.name;
}

// The constructor takes the path by reference and writes its result back. A path that exists is
// kept even if the desktop names another player, an empty one is filled from the desktop's
// command, and one that does not exist becomes empty. The desktop's player must exist too, or the
// path stays empty.
TEST(PlayerSettings, TheConstructorFillsOrEmptiesThePathItIsGiven) {
    const struct {
        const char* name;
        QString path;
        QString registry;
        QString result;
    } cases[] = {
        {"empty: the desktop's player", "", "\"/bin/sh\" %U", "/bin/sh"},
        {"empty, the desktop's player is gone", "", "\"/no/such/player\" %U", ""},
        {"an existing path stays", "/bin/true", "\"/bin/sh\" %U", "/bin/true"},
        {"a path that is gone is emptied", "/no/such/player", "", ""},
    };
    for (const auto& c : cases) {
        Desk d;
        d.registry = c.registry;
        QString path = c.path;
        TTools tools(nullptr, path, *d.services);
        EXPECT_EQ(path, c.result) << c.name;
        EXPECT_EQ(tools.PathText(), c.result) << c.name;
        // Entry 0 is the external player, entry 1 the built-in one. Entry 0 is chosen even if no
        // path was found.
        EXPECT_EQ(tools.ItemIndex(), 0) << c.name;
        EXPECT_EQ(tools.windowTitle(), QStringLiteral("Настройка")) << c.name;
    }
}

// One press of OK walks through as many messages as it needs. The longest way: an empty path, Yes
// to installing, Yes to its success, /bin/true read from the command, OK to the notice of the
// trial, Yes to having heard it, and the dialog closes. A declined or failed installation switches
// to the built-in player and closes. A wrong path, a failed connection or an unheard trial leaves
// the dialog open with the external player chosen.
TEST(PlayerSettings, OkClosesOnlyWhenTheChoiceHolds) {
    const struct {
        const char* name;
        int item;
        QString path;
        // One for each entry of messages, in the same order.
        std::vector<MbResult> answers;
        QString registry;
        bool connects;
        QStringList browse;
        bool accepted;
        int item_after;
        QString path_after;
        QStringList messages;
    } cases[] = {
        {"the built-in player closes at once", 1, "", {}, "", true, {}, true, 1, "", {}},
        {"installation declined: the built-in player",
         0,
         "",
         {MbResult::No},
         "",
         true,
         {},
         true,
         1,
         "",
         {kNotInstalled}},
        {"installation failed: the built-in player",
         0,
         "",
         {MbResult::Yes, MbResult::No},
         "",
         true,
         {},
         true,
         1,
         "",
         {kNotInstalled, kInstalledWell}},
        {"installed, nothing registered: wrong path, browse, stay",
         0,
         "",
         {MbResult::Yes, MbResult::Yes, MbResult::Ok},
         "",
         true,
         {},
         false,
         0,
         "",
         {kNotInstalled, kInstalledWell, kWrongPath}},
        {"installed and registered: the trial, heard",
         0,
         "",
         {MbResult::Yes, MbResult::Yes, MbResult::Ok, MbResult::Yes},
         "\"/bin/true\" %U",
         true,
         {},
         true,
         0,
         "/bin/true",
         {kNotInstalled, kInstalledWell, kTrialComing, kTrialWell}},
        {"a wrong path: browse, and stay with the choice",
         0,
         "/no/such",
         {MbResult::Ok},
         "",
         true,
         {"/bin/sh"},
         false,
         0,
         "/bin/sh",
         {kWrongPath}},
        {"no connection: stay",
         0,
         "/bin/true",
         {MbResult::Ok, MbResult::Ok},
         "",
         false,
         {},
         false,
         0,
         "/bin/true",
         {kTrialComing, kNoConnection}},
        {"not heard: stay",
         0,
         "/bin/true",
         {MbResult::Ok, MbResult::No, MbResult::Ok},
         "",
         true,
         {},
         false,
         0,
         "/bin/true",
         {kTrialComing, kTrialWell, kTryBuiltIn}},
        {"heard: OK",
         0,
         "/bin/true",
         {MbResult::Ok, MbResult::Yes},
         "",
         true,
         {},
         true,
         0,
         "/bin/true",
         {kTrialComing, kTrialWell}},
    };
    for (const auto& c : cases) {
        Desk d;
        d.connects = c.connects;
        // Empty, and the registry is empty too at this point, so the constructor finds no path and
        // the cases start alike before their own values are set.
        QString none;
        TTools tools(nullptr, none, *d.services);
        d.registry = c.registry; // read again after an installation
        tools.SetItemIndex(c.item);
        tools.SetPathText(c.path);
        for (MbResult a : c.answers)
            d.dialogs.answer(a);
        for (const QString& f : c.browse)
            d.dialogs.programFiles.push_back(f);
        tools.BitBtn1Click();
        // A dialog that was not finished has the result Rejected, so a false here also covers one
        // that stayed open.
        EXPECT_EQ(tools.result() == QDialog::Accepted, c.accepted) << c.name;
        EXPECT_EQ(tools.ItemIndex(), c.item_after) << c.name;
        EXPECT_EQ(tools.PathText(), c.path_after) << c.name;
        EXPECT_EQ(d.shown(), c.messages) << c.name;
    }
}

// A program must be a file that may be executed. The execute bit alone would not do: on a folder
// it means that the folder may be entered, so /bin and the book folder would pass. A link counts
// as what it points to.
TEST(PlayerSettings, OnlyAProgramThatCanBeRunGoesOnToTheTrial) {
    // Owns the files the cases name and must outlive the loop, where each case has a Desk of its
    // own.
    Desk d0;
    d0.book.write("player", "#!/bin/sh\n"); // a program's name, but not to be run
    const QString notRunnable = d0.book.path("player");
    QFile::link(notRunnable, d0.book.path("link"));
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"a file that may not be run", notRunnable},
        {"a link to one", d0.book.path("link")},
        {"a folder", QStringLiteral("/bin")},
        {"a folder that may be entered, as a program may be run", d0.book.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        QString none;
        TTools tools(nullptr, none, *d.services);
        tools.SetItemIndex(0);
        tools.SetPathText(c.path);
        d.dialogs.answer(MbResult::Ok);
        tools.BitBtn1Click();
        EXPECT_NE(tools.result(), QDialog::Accepted);
        EXPECT_EQ(d.shown(), QStringList{kWrongPath});
        EXPECT_EQ(d.dialogs.browsed, 1);
        EXPECT_TRUE(d.tried.isEmpty()); // no player was looked for
    }
}

TEST(PlayerSettings, TheInstallerAndTheTrialSoundComeFromTheDisc) {
    Desk d;
    QString none;
    TTools tools(nullptr, none, *d.services);
    // Set after the constructor has run, so the path is still empty at the click and the
    // installation is offered; the dialog then finds /bin/true here. A command without quotes is
    // taken whole.
    d.registry = "/bin/true";
    d.dialogs.answer(MbResult::Yes);
    d.dialogs.answer(MbResult::Yes);
    d.dialogs.answer(MbResult::Ok);
    // The hook runs while the question is being answered, when the dialog still holds the trial
    // player. A failing ASSERT_NE leaves only the hook, not the test.
    d.dialogs.answer(MbResult::Yes, [&] {
        // While the user listens, the trial sound plays through the chosen player.
        ASSERT_NE(d.trial, nullptr);
        EXPECT_EQ(d.trial->loaded, d.book.path("test"));
        EXPECT_EQ(d.trial->State(), PlayerState::Playing);
    });
    tools.BitBtn1Click();
    // The installer is taken from below the book folder, and the questions go on although
    // startDetached reported a failure.
    EXPECT_EQ(d.programs.started, QStringList{d.book.path("Distributs/winamp291_full.exe")});
    EXPECT_EQ(d.tried, QStringList{"/bin/true"});
    EXPECT_EQ(tools.result(), QDialog::Accepted);
}

TEST(PlayerSettings, CancelAtStartUpMeansTheBuiltInPlayerWithAWarning) {
    TempBook book;
    book.startIni({"choice", "Выбор", "start.htm", "mp3"});
    book.pages();
    book.mp3("mp3/a.mp3");
    FormFixture f;
    // Cancels the settings dialog that opens during FormCreate. The cancel must not leave the
    // program without a player: the built-in one is used, a warning is shown and the book starts
    // playing.
    f.dialogs.onExec = [](QDialog&) { return int(QDialog::Rejected); };
    f.session().FormCreate();
    ASSERT_EQ(f.dialogs.executed, std::vector<QString>{"Настройка"});
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.dialogs.messages[0].text, texts::WinampDisabled);
    EXPECT_EQ(f.dialogs.messages[0].caption, texts::SettingsCaption);
    EXPECT_EQ(f.dialogs.messages[0].icon, MbIcon::Warning);
    EXPECT_EQ(f.playback().PlayerMode(), 0);
    EXPECT_EQ(f.backend().State(), PlayerState::Playing);
}

TEST(PlayerSettings, TheSettingsButtonSwitchesAndGoesOnFromWhereItWasPaused) {
    TempBook book;
    book.startIni({"switch", "Переключение", "start.htm", "mp3"});
    book.pages();
    book.mp3("mp3/a.mp3");
    book.mp3("mp3/b.mp3");
    ScriptedBackend* outside = nullptr;
    // The external player's clock stands still throughout, so its position does not drift between
    // the click and the checks.
    qint64 outsideNow = 0;
    FormFixture f({}, [&](const QString&) {
        auto other = std::make_unique<ScriptedBackend>([&] { return outsideNow; }, true);
        outside = other.get();
        return std::unique_ptr<PlaybackBackend>(std::move(other));
    });
    f.session().FormCreate(); // the built-in player, chosen by the default answer
    ASSERT_EQ(f.playback().PlayerMode(), 0);
    f.playback().OpenFragment(1);
    f.scripted->Force(PlayerState::Playing, 800);

    // Plays the user's part. The cast holds because the settings dialog is the one run here;
    // accept() goes round the trial messages of BitBtn1Click.
    f.dialogs.onExec = [](QDialog& dialog) {
        auto& tools = static_cast<TTools&>(dialog);
        EXPECT_EQ(tools.ItemIndex(), 1); // shows the choice in force
        tools.SetItemIndex(0);
        tools.SetPathText("/bin/true");
        tools.accept(); // as after a trial the user heard
        return tools.result();
    };
    // The switch bookmarks the old player's place, connects the new player and resumes there.
    // Halted at 800 in fragment 1, it stores 1,800; a second back would be -200, so the new player
    // stands at 0, paused until the user plays on.
    f.ui().ToolButton15->click();
    EXPECT_EQ(f.playback().PlayerMode(), 1);
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(&f.backend(), outside);
    EXPECT_EQ(f.playback().WinampPath(), QStringLiteral("/bin/true"));
    // The place where it stopped became the newest bookmark, resumed a second early, paused.
    ASSERT_GE(f.zakl()->Count(), 1);
    EXPECT_EQ(TZakl::PositionText(f.zakl()->Item(0)), QStringLiteral("1,800"));
    EXPECT_EQ(f.playback().CurrentFragment(), 1);
    EXPECT_EQ(outside->State(), PlayerState::Paused);
    EXPECT_EQ(outside->Position(), 0);
    EXPECT_TRUE(f.ui().ToolButton2->isChecked());
    // The bookmark is in the settings file already, before the form is closed.
    EXPECT_TRUE(readFile(f.settingsFile()).contains("1,800\n"));

    // Back to the built-in player while nothing plays: no new bookmark.
    outside->Force(PlayerState::Stopped, 0);
    f.dialogs.onExec = [](QDialog& dialog) {
        auto& tools = static_cast<TTools&>(dialog);
        EXPECT_EQ(tools.ItemIndex(), 0);
        tools.SetItemIndex(1);
        tools.BitBtn1Click();
        return tools.result();
    };
    // An idle player leaves no bookmark, so the count taken before the click must still hold after
    // it.
    const int marks = f.zakl()->Count();
    f.ui().ToolButton15->click();
    EXPECT_EQ(f.playback().PlayerMode(), 0);
    EXPECT_EQ(f.zakl()->Count(), marks);
    EXPECT_EQ(f.scripted->State(), PlayerState::Paused);
    f.form().close(); // the new choice is saved with the next write
    // The first line holds the mode and the path. The path stays /bin/true although the built-in
    // player is in use.
    EXPECT_TRUE(readFile(f.settingsFile()).startsWith("0,/bin/true\n"));
}

// One scratch tree is changed step by step and each call reads the files afresh, so the order
// matters: first no lists, then a default without an entry, then one whose program is missing,
// then one that can be used.
TEST(PlayerSettings, TheDesktopsPlayerForMp3Files) {
    QTemporaryDir config, data;
    const auto desktop = [&](const QString& id, const QByteArray& exec) {
        writeFile(data.path() + "/applications/" + id,
                  "[Desktop Entry]\nName=P\nExec=" + exec + "\n");
    };
    const QStringList programDirs{"/bin", "/usr/bin"};
    EXPECT_EQ(defaultAudioPlayerCommand({config.path()}, {data.path()}, programDirs), QString());
    writeFile(config.path() + "/mimeapps.list",
              "[Added Associations]\naudio/mpeg=wrong.desktop;\n"
              "[Default Applications]\naudio/mpeg=gone.desktop;shell.desktop;\n");
    // gone.desktop comes first among the defaults but has no file yet, so shell.desktop is used.
    // Its bare sh is looked up in programDirs and put in quotes as a full path; the arguments
    // follow unchanged.
    desktop("shell.desktop", "sh --play %U");
    EXPECT_EQ(defaultAudioPlayerCommand({config.path()}, {data.path()}, programDirs),
              QStringLiteral("\"") + QStandardPaths::findExecutable("sh", programDirs) +
                  "\" --play %U");
    desktop("gone.desktop", "\"/no/such player\" %F"); // its program is missing: skipped
    EXPECT_TRUE(defaultAudioPlayerCommand({config.path()}, {data.path()}, programDirs)
                    .endsWith("\" --play %U"));
    // Now the first default has a program that exists, so it wins over shell.desktop. Its path is
    // already absolute and quoted, and stays so.
    desktop("gone.desktop", "\"/bin/true\" %F");
    EXPECT_EQ(defaultAudioPlayerCommand({config.path()}, {data.path()}, programDirs),
              QStringLiteral("\"/bin/true\" %F"));
}

// As the desktop finds its default player for mp3 files, over a scratch tree of its folders: the
// user's and the system's configuration and data, with Audacious and mpv installed.
TEST(PlayerSettings, TheDesktopsPlayerIsFoundAsTheDesktopFindsIt) {
    // A default comes before the cache, the user's list before the system's, the running desktop's
    // list before the general one, and an application the user added before the cache. The type
    // must match whole: audio/mpeg2 and audio/mpeg3 say nothing about audio/mpeg. A removal
    // reaches lists of lower rank only: the user's strikes a default in the data folder, but the
    // system's does not strike what the user added.
    const struct {
        const char* name;
        // config and xdg are the user's and the system's configuration, home and data their data
        // folders. An entry in home hides the one of the same name in data.
        std::vector<std::pair<QString, QByteArray>> files; // under the tree
        // Names of the running desktop, matched in lower case to a list's file name: XFCE reads
        // xfce-mimeapps.list, while X-Generic has no list here and is passed over.
        QStringList desktops;
        QString program; // the one chosen, empty for none
    } cases[] = {
        {"nothing says anything", {}, {}, ""},
        {"a fresh account: what the entries announce, the cache's first",
         {{"data/applications/mimeinfo.cache",
           "[MIME Cache]\naudio/mpeg2=mpv.desktop;\naudio/mpeg=audacious.desktop;mpv.desktop;\n"}},
         {},
         "audacious"},
        {"an entry that is not installed is passed over",
         {{"data/applications/mimeinfo.cache",
           "[MIME Cache]\naudio/mpeg=gone.desktop;mpv.desktop;\n"}},
         {},
         "mpv"},
        {"the user's default before the cache",
         {{"data/applications/mimeinfo.cache", "[MIME Cache]\naudio/mpeg=audacious.desktop;\n"},
          {"config/mimeapps.list", "[Default Applications]\naudio/mpeg=mpv.desktop\n"}},
         {},
         "mpv"},
        {"a default of the system's configuration",
         {{"data/applications/mimeinfo.cache", "[MIME Cache]\naudio/mpeg=audacious.desktop;\n"},
          {"xdg/mimeapps.list", "[Default Applications]\naudio/mpeg=mpv.desktop;\n"}},
         {},
         "mpv"},
        {"a distribution's default, in the data folder's list",
         {{"data/applications/mimeinfo.cache", "[MIME Cache]\naudio/mpeg=audacious.desktop;\n"},
          {"data/applications/mimeapps.list", "[Default Applications]\naudio/mpeg=mpv.desktop;\n"}},
         {},
         "mpv"},
        {"the older list of defaults",
         {{"data/applications/mimeinfo.cache", "[MIME Cache]\naudio/mpeg=audacious.desktop;\n"},
          {"data/applications/defaults.list", "[Default Applications]\naudio/mpeg=mpv.desktop\n"}},
         {},
         "mpv"},
        {"the user's default before the system's",
         {{"xdg/mimeapps.list", "[Default Applications]\naudio/mpeg=mpv.desktop;\n"},
          {"config/mimeapps.list", "[Default Applications]\naudio/mpeg=audacious.desktop;\n"}},
         {},
         "audacious"},
        {"the desktop's own list first",
         {{"config/mimeapps.list", "[Default Applications]\naudio/mpeg=mpv.desktop;\n"},
          {"config/xfce-mimeapps.list", "[Default Applications]\naudio/mpeg=audacious.desktop;\n"}},
         {"X-Generic", "XFCE"},
         "audacious"},
        {"another desktop's list is not read",
         {{"config/mimeapps.list", "[Default Applications]\naudio/mpeg=mpv.desktop;\n"},
          {"config/xfce-mimeapps.list", "[Default Applications]\naudio/mpeg=audacious.desktop;\n"}},
         {"GNOME"},
         "mpv"},
        {"an application the user added comes before the cache's",
         {{"data/applications/mimeinfo.cache",
           "[MIME Cache]\naudio/mpeg=audacious.desktop;mpv.desktop;\n"},
          {"config/mimeapps.list", "[Added Associations]\naudio/mpeg=mpv.desktop;\n"}},
         {},
         "mpv"},
        {"an application the user removed is not offered",
         {{"data/applications/mimeinfo.cache",
           "[MIME Cache]\naudio/mpeg=audacious.desktop;mpv.desktop;\n"},
          {"config/mimeapps.list", "[Removed Associations]\naudio/mpeg=audacious.desktop;\n"}},
         {},
         "mpv"},
        {"nor is a default of a less preferred list that the user removed",
         {{"data/applications/mimeinfo.cache",
           "[MIME Cache]\naudio/mpeg=audacious.desktop;mpv.desktop;\n"},
          {"data/applications/mimeapps.list",
           "[Default Applications]\naudio/mpeg=audacious.desktop\n"},
          {"config/mimeapps.list", "[Removed Associations]\naudio/mpeg=audacious.desktop;\n"}},
         {},
         "mpv"},
        {"a removal by the system leaves what the user added",
         {{"data/applications/mimeinfo.cache",
           "[MIME Cache]\naudio/mpeg=mpv.desktop;audacious.desktop;\n"},
          {"data/applications/mimeapps.list",
           "[Removed Associations]\naudio/mpeg=audacious.desktop;\n"},
          {"config/mimeapps.list", "[Added Associations]\naudio/mpeg=audacious.desktop;\n"}},
         {},
         "audacious"},
        {"an entry the user hid is not installed",
         {{"data/applications/mimeinfo.cache",
           "[MIME Cache]\naudio/mpeg=audacious.desktop;mpv.desktop;\n"},
          {"home/applications/audacious.desktop",
           "[Desktop Entry]\nHidden=true\nExec=audacious\n"}},
         {},
         "mpv"},
        {"an entry in a subfolder, named with a dash",
         {{"config/mimeapps.list", "[Default Applications]\naudio/mpeg=extra-player.desktop;\n"},
          {"data/applications/extra/player.desktop", "[Desktop Entry]\nExec=mpv %U\n"}},
         {},
         "mpv"},
        {"an entry whose program is missing is passed over",
         {{"config/mimeapps.list", "[Default Applications]\naudio/mpeg=broken.desktop;\n"},
          {"data/applications/broken.desktop", "[Desktop Entry]\nExec=no-such-player %U\n"},
          {"data/applications/mimeinfo.cache",
           "[MIME Cache]\naudio/mpeg=broken.desktop;audacious.desktop;\n"}},
         {},
         "audacious"},
        {"another type's default is not this one's",
         {{"config/mimeapps.list",
           "[Default Applications]\naudio/mpeg3=mpv.desktop;\naudio/ogg=mpv.desktop\n"},
          {"data/applications/mimeinfo.cache", "[MIME Cache]\naudio/mpeg=audacious.desktop;\n"}},
         {},
         "audacious"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tree;
        const QString bin = tree.path() + QStringLiteral("/bin");
        // Only the name and the execute permission matter; without the permission the program
        // would count as missing. The scripts are not run.
        for (const char* program : {"audacious", "mpv"}) {
            writeFile(bin + '/' + program, "#!/bin/sh\n");
            QFile::setPermissions(bin + '/' + program, QFile::ReadOwner | QFile::ExeOwner);
        }
        writeFile(tree.path() + "/data/applications/audacious.desktop",
                  "[Desktop Entry]\nType=Application\nExec=audacious %U\n");
        writeFile(tree.path() + "/data/applications/mpv.desktop",
                  "[Desktop Entry]\nType=Application\nExec=mpv --player-operation-mode=pseudo-gui "
                  "-- %U\n");
        for (const auto& [file, bytes] : c.files)
            writeFile(tree.path() + '/' + file, bytes);
        // Programs are looked up in the scratch bin alone, so the players installed on the machine
        // do not change the result.
        const QString command = defaultAudioPlayerCommand(
            {tree.path() + "/config", tree.path() + "/xdg"},
            {tree.path() + "/home", tree.path() + "/data"}, {bin}, c.desktops);
        // With no player found the command is empty, not a pair of quotes with nothing between
        // them.
        if (c.program.isEmpty()) {
            EXPECT_EQ(command, QString());
            continue;
        }
        // Its program an absolute path, in quotes, the entry's arguments after it.
        EXPECT_TRUE(command.startsWith('"' + bin + '/' + c.program + '"')) << command.toStdString();
    }
}

// The test's session has an account of its own, with nothing set: the players installed here
// (Audacious and mpv, as the system's desktop entries announce them) are what it finds.
TEST(PlayerSettings, AFreshAccountFindsAPlayerInstalled) {
    // Called without arguments it looks in the folders of the real session, so this test depends
    // on the machine: one of the two players must be installed under /usr/bin.
    const QString program = programFromCommand(defaultAudioPlayerCommand());
    EXPECT_TRUE(isExecutableFile(program)) << program.toStdString();
    EXPECT_TRUE(QStringList({"/usr/bin/audacious", "/usr/bin/mpv"}).contains(program))
        << program.toStdString();
}
