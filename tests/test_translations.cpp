// What Qt draws itself speaks the desktop's language.
#include "platform/qttranslations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace ortavina;

namespace {

// The ampersand marks the keyboard shortcut and is not part of the visible word, so it is taken
// out before comparing.
QString shown(QDialogButtonBox& box, QDialogButtonBox::StandardButton which) {
    return box.button(which)->text().remove(QLatin1Char('&'));
}

} // namespace

// The "C" locale has no translation to install: the result is null and the buttons keep Qt's
// English source texts.
TEST(QtTranslations, StandardButtonsFollowTheDesktopsLanguage) {
    const struct {
        const char* locale;
        bool found;
        const char* yes;
        const char* no;
        const char* ok;
        const char* cancel;
    } cases[] = {
        {"ru_RU", true, "Да", "Нет", "ОК", "Отмена"},
        {"de_DE", true, "Ja", "Nein", "OK", "Abbrechen"},
        {"C", false, "Yes", "No", "OK", "Cancel"},
    };
    for (const auto& c : cases) {
        // Installed before the box is built, because the buttons get their texts when they are
        // created.
        QTranslator* translator = installQtTranslations(*QCoreApplication::instance(),
                                                        QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(translator != nullptr, c.found) << c.locale;
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Ok |
                             QDialogButtonBox::Cancel);
        EXPECT_EQ(shown(box, QDialogButtonBox::Yes), QString::fromUtf8(c.yes)) << c.locale;
        EXPECT_EQ(shown(box, QDialogButtonBox::No), QString::fromUtf8(c.no)) << c.locale;
        EXPECT_EQ(shown(box, QDialogButtonBox::Ok), QString::fromUtf8(c.ok)) << c.locale;
        EXPECT_EQ(shown(box, QDialogButtonBox::Cancel), QString::fromUtf8(c.cancel)) << c.locale;
        if (translator) {
            // The translator acts on the whole application and is the caller's to delete. Left in
            // place, the German one would still answer in the "C" row, which expects English.
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
}
