#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSortFilterProxyModel>

#include <cstdio>

namespace ortavina {
namespace {

QMessageBox::Icon toQt(MbIcon icon) {
    switch (icon) {
    case MbIcon::Error:
        return QMessageBox::Critical;
    case MbIcon::Warning:
        return QMessageBox::Warning;
    case MbIcon::Question:
        return QMessageBox::Question;
    case MbIcon::Information:
        return QMessageBox::Information;
    case MbIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Folders, and the files this user may run. (The permission flags of a file dialog's own filter
// would hide whatever may also be read or written, folders included.)
class ProgramsOnly : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }
};

// Gives the activation back, once a prompt closes, to the window that had it: the window system
// would hand it to the prompt's owner, the main window, wherever the listener was.
class ActiveWindowKept {
public:
    ActiveWindowKept() : window_(QApplication::activeWindow()) {}
    ~ActiveWindowKept() {
        if (!window_ || !window_->isVisible() || window_->isMinimized() ||
            QApplication::activeModalWidget())
            return;
        window_->raise();
        window_->activateWindow();
    }
    ActiveWindowKept(const ActiveWindowKept&) = delete;
    ActiveWindowKept& operator=(const ActiveWindowKept&) = delete;

private:
    QPointer<QWidget> window_;
};

} // namespace

Dialogs::Opened::Opened(Dialogs& dialogs, const QString& text) : dialogs_(dialogs) {
    dialogs_.open_.push_back(text);
    if (dialogs_.listener_)
        dialogs_.listener_(text);
}

Dialogs::Opened::~Opened() {
    dialogs_.open_.pop_back();
}

void QtDialogs::check() const {
    if (ended_)
        throw PromptsEnded();
}

void QtDialogs::endPrompts() {
    ended_ = true;
    // From the innermost out: each closed prompt's own loop returns once control is back in it.
    for (int bound = 0; bound < 64; ++bound) {
        QWidget* prompt = QApplication::activeModalWidget();
        if (!prompt)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(prompt))
            dialog->reject();
        else
            prompt->close();
        if (prompt->isVisible())
            prompt->hide();
    }
}

MbResult QtDialogs::messageBox(QWidget* parent, const QString& text, const QString& caption,
                               MbButtons buttons, MbIcon icon) {
    // A report nobody is there to read any more is told on the terminal; a question is not asked
    // at all.
    const auto tellIfEnded = [&] {
        if (ended_ && buttons == MbButtons::Ok)
            std::fprintf(stderr, "ortavina: %s\n", qPrintable(text));
    };
    tellIfEnded();
    check();
    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    if (buttons == MbButtons::OkCancel)
        shown = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == MbButtons::YesNo)
        shown = QMessageBox::Yes | QMessageBox::No;
    const ActiveWindowKept kept;
    QMessageBox box(toQt(icon), caption, text, shown, parent);
    // The program speaks Russian: so do its buttons, whatever translations the system has.
    const std::pair<QMessageBox::StandardButton, const char*> names[] = {
        {QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"}, {QMessageBox::Cancel, "Отмена"}};
    for (const auto& [which, name] : names)
        if (QAbstractButton* b = box.button(which))
            b->setText(QString::fromUtf8(name));
    box.setDefaultButton(buttons == MbButtons::YesNo ? QMessageBox::Yes : QMessageBox::Ok);
    const Opened opened(*this, text);
    const int answer = box.exec();
    tellIfEnded(); // closed unanswered by the end
    check();
    switch (answer) {
    case QMessageBox::Ok:
        return MbResult::Ok;
    case QMessageBox::Yes:
        return MbResult::Yes;
    case QMessageBox::No:
        return MbResult::No;
    default:
        return buttons == MbButtons::YesNo ? MbResult::No : MbResult::Cancel;
    }
}

QString QtDialogs::inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                            const QString& defaultText) {
    check();
    const ActiveWindowKept kept;
    bool ok = false;
    const Opened opened(*this, prompt);
    const QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, defaultText, &ok);
    check();
    return ok ? text : defaultText;
}

QString QtDialogs::openProgramFile(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& start) {
    check();
    // The folder to start in: the one the start path names, or the nearest that is there.
    const QFileInfo startInfo(start);
    QString folder = start.isEmpty()     ? QDir::currentPath()
                     : startInfo.isDir() ? startInfo.absoluteFilePath()
                                         : startInfo.absolutePath();
    for (QString up;
         !QFileInfo(folder).isDir() && (up = QFileInfo(folder).absolutePath()) != folder;)
        folder = up;
    const ActiveWindowKept kept;
    QFileDialog dialog(parent, title, folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    // Programs only: a player's file name is not what the filter's name says on this system.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    dialog.setProxyModel(new ProgramsOnly(&dialog));
    // The name alone: the folder shows where it is.
    if (!start.isEmpty() && !startInfo.isDir())
        dialog.selectFile(startInfo.fileName());
    const int answer = [&] {
        const Opened opened(*this, title);
        return dialog.exec();
    }();
    check();
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::chooseFolder(QWidget* parent, const QString& title, const QString& start) {
    check();
    const ActiveWindowKept kept;
    const QString folder = [&] {
        const Opened opened(*this, title);
        return QFileDialog::getExistingDirectory(parent, title, start);
    }();
    check();
    return folder;
}

int QtDialogs::exec(QDialog& dialog) {
    check();
    const ActiveWindowKept kept;
    const int result = [&] {
        const Opened opened(*this, dialog.windowTitle());
        return dialog.exec();
    }();
    check();
    return result;
}

void QtDialogs::showError(QWidget* parent, const QString& title, const QString& message) {
    if (ended_)
        return; // nothing more is shown of a program that is ending
    const ActiveWindowKept kept;
    const Opened opened(*this, message);
    QMessageBox::critical(parent, title, message);
}

} // namespace ortavina
