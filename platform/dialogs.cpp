#include "platform/dialogs.h"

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
    QMessageBox box(toQt(icon), caption, text,
                    buttons == MbButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                   : QMessageBox::Ok,
                    parent);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? MbResult::Ok : MbResult::Cancel;
}

QString QtDialogs::inputBox(QWidget* parent, const QString& caption, const QString& prompt,
                            const QString& defaultText) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, defaultText, &ok);
    return ok ? text : defaultText;
}

void QtDialogs::showError(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox::critical(parent, title, message);
}

} // namespace ortavina
