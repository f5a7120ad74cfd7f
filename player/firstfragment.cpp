/*
 * Works out the file the book will open with by passing through a chain of checks: start.ini, the
 * remembered home folder, the stored settings, then the catalogue. The first step that fails ends
 * the chain with an empty string.
 */
#include "player/firstfragment.h"

#include "bookmarks/bookmarktext.h"
#include "bookmarks/settingsfile.h"
#include "platform/nativepath.h"
#include "platform/registry.h"
#include "player/catalogue.h"
#include "player/homefolder.h"
#include "player/startini.h"

namespace ortavina {

QString expectedFirstFragment(Registry& registry) {
    const BookDescription book = readStartIni(QStringLiteral("start.ini"), currentDirectory());
    if (!book.found)
        return {};
    const std::optional<QString> home = registry.readHomePath();
    if (!home || !isHomeFolder(*home))
        return {};
    const SettingsRead stored =
        readBookSettingsFile(settingsFilePath(*home, book.bookId), BookSettings{});
    // The read was handed default settings, so the status is checked before a stored field is
    // used.
    if (stored.status != SettingsRead::Read || stored.settings.playerMode != 0)
        return {};
    qsizetype index = 0;
    if (!stored.settings.bookmarks.empty()) {
        const auto place = parseBookmarkPosition(stored.settings.bookmarks.front().position);
        if (!place)
            return {};
        index = place->fragment;
    }
    if (index < 0)
        return {};
    // The catalogue only as far as the fragment: a big book's is read whole once, later.
    const QStringList files = BuildCatalogueList(book.bookFolder, index + 1);
    // The list can come back shorter than asked for: for index 4 five entries are requested, and a
    // book of three files ends here.
    if (index >= files.size() || !isRegularFile(files[index]))
        return {};
    return files[index];
}

} // namespace ortavina
