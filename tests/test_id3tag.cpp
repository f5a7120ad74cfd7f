/*
 * Checks how a title line is made from an ID3v1 tag, first on 128-byte trailers built in memory
 * and then on whole files. A trailer without a usable tag gives no line, and for a file the name
 * without its folder is shown instead. Text fields may hold UTF-8 or Windows-1251 with nothing to
 * say which, so the tables cover both.
 */
#include "player/id3tag.h"

#include "support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// Builds a 128-byte tag: 3 for "TAG", 30 for the title, 30 for the artist and 65 zeros for the
// rest. A longer field is cut at 30 bytes, a shorter one is padded with zeros.
QByteArray trailer(const QByteArray& title, const QByteArray& artist) {
    auto field = [](QByteArray b) {
        b = b.left(30);
        return b + QByteArray(30 - b.size(), '\0');
    };
    return "TAG" + field(title) + field(artist) + QByteArray(128 - 63, '\0');
}

} // namespace

TEST(Id3Tag, TitleLineIsArtistDashTitle) {
    struct Case {
        const char* name;
        QByteArray trailer;
        // Without a value the case expects no tag to be found, which differs from a tag with empty
        // fields: an empty artist still gives " - Title".
        std::optional<QString> line;
    } cases[] = {
        {"Windows-1251 fields", trailer(cp1251("Глава 1"), cp1251("Пушкин")),
         QStringLiteral("Пушкин - Глава 1")},
        {"UTF-8 fields", trailer(QStringLiteral("Глава").toUtf8(), "A"),
         QStringLiteral("A - Глава")},
        {"empty artist", trailer("Title", ""), QStringLiteral(" - Title")},
        {"trailing spaces stay", trailer("T  ", "A "), QStringLiteral("A  - T  ")},
        {"30 bytes without a zero", trailer(QByteArray(30, 'a'), QByteArray(30, 'b')),
         QString(30, 'b') + " - " + QString(30, 'a')},
        {"no TAG", QByteArray(128, 'x'), std::nullopt},
        {"lower-case tag", "tag" + QByteArray(125, '\0'), std::nullopt},
        {"too short", QByteArray("TAG"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titleLineFromTrailer(c.trailer), c.line);
    }
}

TEST(Id3Tag, AUtf8FieldCutInsideALetterLosesOnlyThatLetter) {
    // "Глава первая, в к" is 30 bytes.
    const QByteArray utf8 = QStringLiteral("Глава первая, в которой").toUtf8();
    // The added x shifts the last letter to bytes 30 and 31, so the cut at 30 keeps only its first
    // byte.
    const QByteArray cut = QStringLiteral("Глава первая, в xк").toUtf8().left(30);
    const QByteArray threeByte = QByteArray("Chapter \xE2\x80\x94 ") + "\xD0\x9F" +
                                 QByteArray(14, 'x') + "\xE2\x80\x94"; // "—" cut after two bytes
    // Half a letter at the end must not make the whole field count as Windows-1251. In the other
    // direction, a real Windows-1251 letter in last place must not be dropped as a cut one: "я" is
    // the byte FF, which never occurs in UTF-8.
    struct Case {
        const char* name;
        QByteArray field;
        QString shown;
    } cases[] = {
        {"UTF-8 cut at byte 30 after a lead byte", cut, QStringLiteral("Глава первая, в x")},
        {"UTF-8 cut shorter, the rest zeros", utf8.left(29), QStringLiteral("Глава первая, в ")},
        {"UTF-8 cut inside a three-byte letter", threeByte.left(30),
         QStringLiteral("Chapter — П") + QString(14, 'x')},
        {"UTF-8 that fits whole", utf8.left(30), QStringLiteral("Глава первая, в к")},
        {"Windows-1251 ending in a letter keeps it", cp1251("Глава первая, в которой говори"),
         QStringLiteral("Глава первая, в которой говори")},
        {"Windows-1251 with one letter at the end", QByteArray(29, 'a') + cp1251("я"),
         QString(29, 'a') + QStringLiteral("я")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // trailer() would silently shorten a longer field, and the case would then test another
        // cut than the one it names.
        ASSERT_LE(c.field.size(), 30);
        EXPECT_EQ(titleLineFromTrailer(trailer(c.field, "A")), "A - " + c.shown);
        // The same bytes are tried as title and as artist, since both fields must be decoded by
        // the same rule.
        EXPECT_EQ(titleLineFromTrailer(trailer("T", c.field)), c.shown + " - T");
    }
}

TEST(Id3Tag, ReadsTheLast128BytesOfAFile) {
    QTemporaryDir dir;
    const QString tagged = dir.path() + "/01 tagged.mp3";
    // The 1000 bytes in front show that the tag is looked for at the end of the file.
    writeFile(tagged, QByteArray(1000, 'z') + id3v1("Название", "Автор"));
    EXPECT_EQ(fragmentTitle(tagged), QStringLiteral("Автор - Название"));

    const QString plain = dir.path() + "/02 plain.mp3";
    writeFile(plain, QByteArray(1000, 'z'));
    EXPECT_EQ(fragmentTitle(plain), QStringLiteral("02 plain.mp3"));

    const QString tiny = dir.path() + "/03.mp3";
    // Begins like a tag but is far shorter than 128 bytes, so there is no full trailer to read and
    // the name is used.
    writeFile(tiny, "TAG");
    EXPECT_EQ(fragmentTitle(tiny), QStringLiteral("03.mp3"));

    EXPECT_EQ(fragmentTitle(dir.path() + "/missing.mp3"), QStringLiteral("missing.mp3"));
    EXPECT_EQ(fragmentTitle(QStringLiteral("bare.mp3")), QStringLiteral("bare.mp3"));
}
