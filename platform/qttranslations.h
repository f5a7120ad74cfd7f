#pragma once

class QCoreApplication;
class QLocale;
class QTranslator;

namespace ortavina {

// Qt's own translations ("qtbase") for locale, so that what Qt draws itself (standard buttons,
// the file and input dialogs, edit menus) speaks the desktop's language. The translator installed
// (owned by app), or null when Qt has none for that locale.
QTranslator* installQtTranslations(QCoreApplication& app, const QLocale& locale);

} // namespace ortavina
