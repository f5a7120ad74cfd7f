// The real prompts: what a listener sees on their buttons.
#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ortavina;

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
            for (QAbstractButton* b : box->buttons())
                shown.append(b->text().remove(QLatin1Char('&')));
            box->button(c.pressed)->click();
        });
        EXPECT_EQ(dialogs.messageBox(nullptr, "?", "Настройка", c.buttons, MbIcon::Question),
                  c.result)
            << c.name;
        shown.sort();
        QStringList expected = c.shown;
        expected.sort();
        EXPECT_EQ(shown, expected) << c.name;
    }
}
