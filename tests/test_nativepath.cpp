/*
 * Checks that file names travel from disk to screen and back without losing a byte. Raw names
 * become held strings through fromNative, toNative must give the same bytes again, and displayText
 * gives the readable form. The later tests put real files on disk, some with Windows-1251 names,
 * and check that the catalogue and the case-blind lookup return strings that still lead to those
 * files.
 */
#include "platform/nativepath.h"
#include "platform/textcodec.h"
#include "player/catalogue.h"
#include "support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

QByteArray allHighBytes() {
    QByteArray b;
    // The counter is an int because an unsigned char could not pass 0xFF and the loop would not
    // end. The result has 128 bytes.
    for (int c = 0x80; c <= 0xFF; ++c)
        b.append(static_cast<char>(c));
    return b;
}

// Makes a file or folder under root whose name is exactly these bytes.
void makeRaw(const QString& root, const QByteArray& relative, bool folder,
             const QByteArray& data = {}) {
    // The name goes to POSIX calls as bytes, so Qt has no chance to re-encode it. Parent folders
    // are not made here, so callers create them first. A failed ASSERT leaves only this helper,
    // and the calling test runs on.
    const QByteArray path = QFile::encodeName(root) + '/' + relative;
    if (folder) {
        ASSERT_EQ(::mkdir(path.constData(), 0755), 0) << path.constData();
        return;
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, data.constData(), data.size()), data.size());
    ::close(fd);
}

} // namespace

TEST(NativePath, EveryNameComesBackAsTheSameBytes) {
    const struct {
        const char* name;
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"ASCII", "/book/mp3/01.mp3", "/book/mp3/01.mp3"},
        {"UTF-8", QStringLiteral("/книга/Глава 2/02 часть.mp3").toUtf8(),
         "/книга/Глава 2/02 часть.mp3"},
        {"Windows-1251 parts beside UTF-8 ones",
         QStringLiteral("/книга/").toUtf8() + cp1251("Глава 2/02 часть.mp3"),
         "/книга/Глава 2/02 часть.mp3"},
        {"every high byte", "x/" + allHighBytes(), "x/" + decodeCp1251(allHighBytes())},
        {"a cut UTF-8 character", "a\xd0/b", "a\u0420/b"},
        {"empty", "", ""},
    };
    // Decoding is judged for each part of a path: UTF-8 folders may stand beside Windows-1251
    // ones. In "a\xd0/b" the byte 0xD0 opens a two-byte UTF-8 character, but a slash follows, so
    // that part is read as Windows-1251 and shows U+0420.
    for (const auto& c : cases) {
        const QString held = fromNative(c.bytes);
        EXPECT_EQ(toNative(held), c.bytes) << c.name;
        EXPECT_EQ(displayText(held), c.shown) << c.name;
    }
}

TEST(NativePath, NamesThatAreNotUtf8StayInTheCatalogueInTheirReadingOrder) {
    QTemporaryDir dir;
    makeRaw(dir.path(), "mp3", true);
    // Chapter 2 is made first, and its files in reverse, so creation order cannot pass for
    // sorting. Raw byte order would fail too: the Windows-1251 name starts with 0xC3, the UTF-8
    // one with 0xD0, which would put chapter 2 ahead of chapter 1.
    makeRaw(dir.path(), "mp3/" + cp1251("Глава 2"), true);
    makeRaw(dir.path(), "mp3/" + cp1251("Глава 2/02 часть.mp3"), false, "x");
    makeRaw(dir.path(), "mp3/" + cp1251("Глава 2/01 вступление.mp3"), false, "x");
    makeRaw(dir.path(), "mp3/" + QStringLiteral("Глава 1").toUtf8(), true);
    makeRaw(dir.path(), "mp3/" + QStringLiteral("Глава 1/01 начало.mp3").toUtf8(), false, "x");
    const QStringList files = BuildCatalogueList(dir.path() + "/mp3");
    QStringList shown;
    for (const QString& f : files) {
        // The 5 skips "/mp3/" after the temporary folder's path.
        shown.append(displayText(f).mid(dir.path().size() + 5));
        EXPECT_TRUE(isRegularFile(f)) << displayText(f).toStdString();
    }
    EXPECT_EQ(shown, (QStringList{"Глава 1/01 начало.mp3", "Глава 2/01 вступление.mp3",
                                  "Глава 2/02 часть.mp3"}));
}

TEST(NativePath, ANameIsFoundWhateverItsCaseTheExactOneFirst) {
    TempBook book;
    book.write("012.HTM", "upper");
    book.write("Pics/Img.PNG", "picture");
    // These two names need a file system that tells case apart; otherwise the second write would
    // replace the first.
    book.write("both.htm", "exact");
    book.write("BOTH.HTM", "other");
    makeRaw(book.path(), cp1251("ГЛАВА.htm"), false);
    const QString root = book.path();
    const struct {
        const char* name;
        QString asked;
        QString found;
    } cases[] = {
        {"as written", "both.htm", "both.htm"},
        {"another case", "012.htm", "012.HTM"},
        {"a folder and its file", "pics/img.png", "Pics/Img.PNG"},
        {"absolute", root + "/PICS/IMG.png", root + "/Pics/Img.PNG"},
        {"absolute, its folder as written", root + "/Pics/img.png", root + "/Pics/Img.PNG"},
        {"up and back in another case", "pics/../PICS/img.png", "Pics/../Pics/Img.PNG"},
        {"through a folder's own name", "Pics/./img.png", "Pics/./Img.PNG"},
        {"Cyrillic in Windows-1251, as shown", "глава.HTM", fromNative(cp1251("ГЛАВА.htm"))},
        {"nothing like it: as asked", "013.htm", "013.htm"},
        {"a missing folder: as asked", "none/img.png", "none/img.png"},
        {"empty", "", ""},
    };
    // Each folder on the way is matched by itself, while "." and ".." stay in the result. When a
    // part has no match the whole request comes back unchanged, as with "none/img.png". The
    // Cyrillic name is asked for in readable form but comes back in held form, which can be turned
    // into the bytes on disk.
    for (const auto& c : cases)
        EXPECT_EQ(matchingCase(c.asked), c.found) << c.name;
    // Pages and pictures that a page names are found the same way.
    EXPECT_EQ(besideFolder(root, "pics/IMG.png"), root + "/Pics/Img.PNG");
}
