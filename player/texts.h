/*
 * Holds the program's message and caption texts as shared constants; inline gives each one a
 * single object across all files that include it, and QStringLiteral lays out the characters at
 * compile time.
 */
#pragma once

#include <QString>

namespace ortavina::texts {

inline const QString AppTitle = QStringLiteral("Ортавина");
inline const QString InsertDisc = QStringLiteral("Вставьте CD-ROM \"Ортавина\" и нажмите OK");
inline const QString AskHomeFolder = QStringLiteral("Укажите каталог для хранения закладок");
inline const QString CannotCreateFolder = QStringLiteral("Не могу создать каталог");
inline const QString CannotSaveBookmarks = QStringLiteral("Не могу сохранить закладки");
inline const QString CannotReadBookmarks = QStringLiteral("Не могу прочитать закладки");
// Tells the user that bookmarks will not be saved, so it fits only where saving is really held
// back.
inline const QString CannotReadAllBookmarks = QStringLiteral(
    "Не могу прочитать все закладки: файл слишком велик. Закладки не будут сохранены");
inline const QString SavingBookmarksCaption = QStringLiteral("Сохранение закладок");
inline const QString BookmarksCaption = QStringLiteral("Закладки");
// The %1 is left for QString::arg; the quotes around it are already here.
inline const QString DeleteBookmarkQuestion = QStringLiteral("Удалить закладку \"%1\"?");
inline const QString SettingsCaption = QStringLiteral("Настройка");
inline const QString WinampDisabled = QStringLiteral("Поддержка Winamp отключена");
inline const QString WinampLost = QStringLiteral("Связь с Winamp потеряна");
inline const QString SoundLost = QStringLiteral(
    "Нет звука: устройство вывода недоступно. Книга на паузе и продолжится, когда звук вернётся");
inline const QString PageTooLarge =
    QStringLiteral("Страница %1 слишком велика, чтобы её показать.");
// Ends in a colon and a space, so a name can be appended directly.
inline const QString CantLocateFile = QStringLiteral("Can't locate file: ");
inline const QString ChooseBookFolder = QStringLiteral("Выберите папку книги");
inline const QString BookOpenElsewhere =
    QStringLiteral("Эта книга уже открыта в другом окне Ортавины");

} // namespace ortavina::texts
