#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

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

} // namespace

MbResult QtDialogs::messageBox(QWidget* parent, const QString& text, const QString& caption,
                               MbButtons buttons, MbIcon icon) {
    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    if (buttons == MbButtons::OkCancel)
        shown = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == MbButtons::YesNo)
        shown = QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(toQt(icon), caption, text, shown, parent);
    // The program speaks Russian: so do its buttons, whatever translations the system has.
    const std::pair<QMessageBox::StandardButton, const char*> names[] = {
        {QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"}, {QMessageBox::Cancel, "Отмена"}};
    for (const auto& [which, name] : names)
        if (QAbstractButton* b = box.button(which))
            b->setText(QString::fromUtf8(name));
    box.setDefaultButton(buttons == MbButtons::YesNo ? QMessageBox::Yes : QMessageBox::Ok);
    switch (box.exec()) {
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
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, defaultText, &ok);
    return ok ? text : defaultText;
}

QString QtDialogs::openProgramFile(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& start) {
    QFileDialog dialog(parent, title, start);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    // Programs only: a player's file name is not what the filter's name says on this system.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFilter(QDir::AllDirs | QDir::Executable | QDir::Files | QDir::NoDotAndDotDot);
    if (!start.isEmpty())
        dialog.selectFile(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

int QtDialogs::exec(QDialog& dialog) {
    return dialog.exec();
}

void QtDialogs::showError(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox::critical(parent, title, message);
}

} // namespace ortavina
