// The real prompts: what a listener sees on their buttons.
#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace ortavina;
using namespace ortavina::test;

// Drives real modal prompts from inside the nested event loop that QtDialogs runs while it blocks
// the caller. A timer armed before the call fires in that loop, finds the prompt as the active
// modal widget, records what it shows and then answers it or ends it. The recordings land in
// locals captured by reference, which are checked after the call has returned or thrown. For text
// told on the terminal, descriptor 2 is pointed at a temporary file during the call.
TEST(Dialogs, ThePromptsButtonsSpeakRussianAndAnswerAsPressed) {
    const struct {
        const char* name;
        MbButtons buttons;
        QMessageBox::StandardButton pressed;
        QStringList shown;
        MbResult result;
    } cases[] = {
        {"yes or no, no", MbButtons::YesNo, QMessageBox::No, {"Да", "Нет"}, MbResult::No},
        {"yes or no, yes", MbButtons::YesNo, QMessageBox::Yes, {"Да", "Нет"}, MbResult::Yes},
        {"OK or cancel, cancel",
         MbButtons::OkCancel,
         QMessageBox::Cancel,
         {"OK", "Отмена"},
         MbResult::Cancel},
    };
    for (const auto& c : cases) {
        QtDialogs dialogs;
        QStringList shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // A button's text may carry an ampersand that marks its shortcut key, so "&Нет" has to
            // be stripped to compare equal to "Нет".
            for (QAbstractButton* b : box->buttons())
                shown.append(b->text().remove(QLatin1Char('&')));
            box->button(c.pressed)->click();
        });
        EXPECT_EQ(dialogs.messageBox(nullptr, "?", "Настройка", c.buttons, MbIcon::Question),
                  c.result)
            << c.name;
        // The button order depends on the platform's layout, so both lists are sorted and only the
        // set of captions counts.
        shown.sort();
        QStringList expected = c.shown;
        expected.sort();
        EXPECT_EQ(shown, expected) << c.name;
    }
}

namespace {

// What the code under test writes on the standard error while it runs.
template <typename F> QByteArray stderrOf(F&& run) {
    QTemporaryFile file;
    if (!file.open())
        return "(no file)";
    // Text buffered earlier must leave before the switch, or it would land in the file; the second
    // flush likewise pushes out the callable's own text before the descriptor is put back.
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    run();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The duplicated descriptor shares its offset with the file, so after the writes the position
    // is at the end and reading would give nothing.
    file.seek(0);
    return file.readAll();
}

} // namespace

TEST(Dialogs, OnceTheProgramEndsAReportIsToldOnTheTerminalAndNoPromptWaits) {
    const struct {
        const char* name;
        MbButtons buttons;
        bool open; // the prompt is open when the end comes
        // True just for the prompts with a lone OK button, which ask nothing: their text is
        // printed once. The questions end without that line.
        bool told;
    } cases[] = {
        {"a report open at the end", MbButtons::Ok, true, true},
        {"a report asked for after the end", MbButtons::Ok, false, true},
        {"a question open at the end", MbButtons::OkCancel, true, false},
        {"a question asked for after the end", MbButtons::YesNo, false, false},
    };
    for (const auto& c : cases) {
        QtDialogs dialogs;
        bool shown = false;
        if (c.open) {
            // The end comes from within the prompt's own loop, so the call that is already waiting
            // has to come back by throwing.
            QTimer::singleShot(0, [&] {
                shown = QApplication::activeModalWidget() != nullptr;
                dialogs.endPrompts();
            });
        } else {
            dialogs.endPrompts();
            QTimer::singleShot(0, [&] { shown = QApplication::activeModalWidget() != nullptr; });
        }
        bool ended = false;
        const QByteArray err = stderrOf([&] {
            // Caught in here so that stderrOf gets to restore the standard error.
            try {
                dialogs.messageBox(nullptr, QStringLiteral("Не могу сохранить закладки"),
                                   QStringLiteral("Сохранение закладок"), c.buttons, MbIcon::Error);
            } catch (const PromptsEnded&) {
                ended = true;
            }
        });
        EXPECT_TRUE(ended) << c.name;
        EXPECT_EQ(shown, c.open) << c.name;
        // Qt's own warnings may come too.
        EXPECT_EQ(err.count("ortavina: Не могу сохранить закладки\n"), c.told ? 1 : 0)
            << c.name << ": " << err.constData();
        // That timer holds references to this round's locals, so it has to fire before they go out
        // of scope.
        QCoreApplication::processEvents(); // a timer left by a prompt never shown
    }
}

namespace {

// What the open dialog lists in the folder it shows, once it has read it.
QStringList listed(QFileDialog& dialog) {
    // Looks up the child by the object name Qt gives it in its own, non-native file dialog;
    // without it the list is empty.
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!view)
        return {};
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names.append(view->model()->index(row, 0, root).data().toString());
    names.sort();
    return names;
}

} // namespace

TEST(Dialogs, TheProgramBrowserListsFoldersAndProgramsAndStartsWhereThePathLeads) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    for (const char* name : {"player", "notes.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }
    // Both files have the same content; the execute bits are what sets "player" apart from
    // "notes.txt", which must not be listed.
    QFile::setPermissions(dir.filePath(QStringLiteral("player")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                              QFile::ExeOther);
    const QString player = dir.filePath(QStringLiteral("player"));
    // All three starts must open the temporary folder. For "gone/mpv" the missing folder "gone" is
    // skipped up to its parent, while "mpv" stays in the name field; a plain folder leaves the
    // field empty.
    const struct {
        const char* name;
        QString start;
        QString nameShown;
    } cases[] = {
        {"from the program itself", player, QStringLiteral("player")},
        {"from a path that is gone", dir.filePath(QStringLiteral("gone/mpv")),
         QStringLiteral("mpv")},
        {"from its folder", dir.path(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QtDialogs dialogs;
        QStringList names;
        QString folder, nameShown;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before the wait below, so that another tick cannot enter this lambda again.
            poll.stop();
            folder = dialog->directory().absolutePath();
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (edit)
                nameShown = edit->text();
            // The folder is read in the background.
            waitUntil([&] { return listed(*dialog).size() >= 2; }, 5000);
            names = listed(*dialog);
            // Replaces the prefilled name, "mpv" for instance, so each case returns the same path.
            if (edit)
                edit->setText(QStringLiteral("player")); // as typed
            // QFileDialog makes accept() protected, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept"); // what the Open button does
        });
        poll.start();
        // A dialog that never showed must not hold the test up for ever.
        QTimer::singleShot(20000, [] {
            if (QWidget* stuck = QApplication::activeModalWidget())
                stuck->close();
        });
        EXPECT_EQ(
            dialogs.openProgramFile(nullptr, "Укажите файл Winamp.exe", "Winamp.exe (*)", c.start),
            player);
        EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
        EXPECT_EQ(nameShown, c.nameShown);
        EXPECT_EQ(names, (QStringList{"folder", "player"}));
    }
}
