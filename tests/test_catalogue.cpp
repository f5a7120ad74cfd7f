/*
 * Checks the walk that turns a book folder into an ordered list of mp3 fragments, and the path
 * helpers beside it. The cases about files and links fill a throwaway folder through Tree, run
 * BuildCatalogueList on it and compare the paths relative to that folder; the sample book serves
 * for deeper nesting and for cut-off walks. Lists are compared whole, so a misplaced entry fails a
 * case just as a missing or extra one does.
 */
#include "player/catalogue.h"

#include "support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace ortavina;
using ortavina::test::writeFile;

namespace {

class Tree {
public:
    QString root() const { return dir_.path(); }
    void file(const QString& rel) const { writeFile(root() + "/" + rel, "x"); }
    void dir(const QString& rel) const { QDir().mkpath(root() + "/" + rel); }
    QStringList catalogue() const {
        QStringList relative;
        // The extra 1 drops the separator after the root: with the root "/t/x", four characters,
        // mid(5) turns "/t/x/a.mp3" into "a.mp3".
        for (const QString& p : BuildCatalogueList(root()))
            relative.append(p.mid(root().size() + 1));
        return relative;
    }

private:
    QTemporaryDir dir_;
};

} // namespace

TEST(Catalogue, TakesMp3EndingsExactlyAndSkipsHiddenNames) {
    Tree t;
    // The last three letters decide, with no dot needed, so "mp3" and "track.xmp3" belong to the
    // list. They must be all lower or all upper case: "c.Mp3" is left out. A leading dot hides a
    // file, and a folder with all it holds.
    for (const char* name : {"a.mp3", "B.MP3", "mp3", "track.xmp3", "c.Mp3", "d.wav", "mp",
                             ".e.mp3", "hidden/.x.mp3", ".audio/in.mp3", "sub/ok.mp3"})
        t.file(QString::fromLatin1(name));
    EXPECT_EQ(t.catalogue(), (QStringList{"a.mp3", "B.MP3", "mp3", "sub/ok.mp3", "track.xmp3"}));
}

TEST(Catalogue, ListsEachDirectoryInDiscOrderDepthFirst) {
    struct Case {
        const char* name;
        QStringList files;
        QStringList expected;
    } cases[] = {
        {"a subfolder between files",
         {"01.mp3", "02/a.mp3", "03.mp3"},
         {"01.mp3", "02/a.mp3", "03.mp3"}},
        {"letter case does not count", {"B.mp3", "a.mp3", "C.mp3"}, {"a.mp3", "B.mp3", "C.mp3"}},
        {"a shorter name pads with blanks",
         {"1-2.mp3", "1.mp3", "2.mp3"},
         {"1.mp3", "1-2.mp3", "2.mp3"}},
        {"the name before the extension decides first", {"a.b.mp3", "a.mp3"}, {"a.mp3", "a.b.mp3"}},
        {"digits compare as text", {"9.mp3", "10.mp3"}, {"10.mp3", "9.mp3"}},
        {"Cyrillic upper-cased",
         {"в/1.mp3", "Б/1.mp3", "а/1.mp3"},
         {"а/1.mp3", "Б/1.mp3", "в/1.mp3"}},
        {"a directory sorts by its whole name",
         {"1/x.mp3", "1.mp3", "1a.mp3"},
         {"1/x.mp3", "1.mp3", "1a.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that files of an earlier row cannot enter the list.
        Tree t;
        for (const QString& f : c.files)
            t.file(f);
        EXPECT_EQ(t.catalogue(), c.expected);
    }
}

TEST(Catalogue, IsoOrderComparesPaddedParts) {
    EXPECT_LT(isoNameCompare("a.mp3", "B.mp3"), 0);
    EXPECT_EQ(isoNameCompare("a.mp3", "A.MP3"), 0);
    // The shorter name is padded before comparing: "1" becomes "1" and two blanks against "1-2",
    // and a blank sorts before the hyphen.
    EXPECT_LT(isoNameCompare("1.mp3", "1-2.mp3"), 0);
    EXPECT_GT(isoNameCompare("ab.mp3", "a.mp3"), 0);
    // The part after the dot is padded in the same way, "a" against "ab".
    EXPECT_LT(isoNameCompare("x.a", "x.ab"), 0);
}

TEST(Catalogue, SymbolicLinksNeverLeadInACircle) {
    Tree t;
    t.file("a/1.mp3");
    t.file("a/b/2.mp3");
    // The target is relative to the link's own folder: "up" in a/b leads back to a, and "self"
    // below leads to the folder it lies in. Following either without a check would list the same
    // files again and again.
    ASSERT_EQ(::symlink("..", QFile::encodeName(t.root() + "/a/b/up").constData()), 0);
    ASSERT_EQ(::symlink(".", QFile::encodeName(t.root() + "/a/self").constData()), 0);
    // A link to a regular file counts under its own name, while the next one, whose target does
    // not exist, is left out.
    ASSERT_EQ(::symlink("1.mp3", QFile::encodeName(t.root() + "/a/link.mp3").constData()), 0);
    ASSERT_EQ(::symlink("gone.mp3", QFile::encodeName(t.root() + "/a/dangling.mp3").constData()),
              0);
    EXPECT_EQ(t.catalogue(), (QStringList{"a/1.mp3", "a/b/2.mp3", "a/link.mp3"}));
}

TEST(Catalogue, OnlyRegularFilesAreFragments) {
    Tree t;
    t.file("ok.mp3");
    // The name ends like a fragment, but a pipe holds no recording; opening one to read can block
    // until somebody writes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(t.root() + "/pipe.mp3").constData(), 0600), 0);
    t.dir("folder.mp3");
    EXPECT_EQ(t.catalogue(), (QStringList{"ok.mp3"}));
}

TEST(Catalogue, EmptyOrMissingFolderGivesNothing) {
    Tree t;
    EXPECT_TRUE(t.catalogue().isEmpty());
    EXPECT_TRUE(BuildCatalogueList(t.root() + "/missing").isEmpty());
}

TEST(Catalogue, PathsJoinWithOneSeparator) {
    // A separator is added only when the folder is not empty and does not already end in one.
    EXPECT_EQ(joinPath(".", "a.mp3"), QStringLiteral("./a.mp3"));
    EXPECT_EQ(joinPath("/book/", "a.mp3"), QStringLiteral("/book/a.mp3"));
    EXPECT_EQ(joinPath("", "a.mp3"), QStringLiteral("a.mp3"));
    EXPECT_EQ(directoryOf("/book/02/005.mp3"), QStringLiteral("/book/02"));
    EXPECT_EQ(directoryOf("005.mp3"), QString());
    EXPECT_FALSE(hasDirectory("005.mp3"));
}

TEST(Catalogue, SampleBookOrder) {
    QStringList relative;
    const QString root = test::sampleBook() + "/mp3";
    for (const QString& p : BuildCatalogueList(root))
        relative.append(p.mid(root.size() + 1));
    EXPECT_EQ(relative,
              (QStringList{"1 Вступление/a.mp3", "1 Вступление/B.mp3", "2 Глава вторая/01.mp3",
                           "2 Глава вторая/02.mp3", "2 Глава вторая/03 dop/01.mp3",
                           "2 Глава вторая/03 dop/02.mp3", "2 Глава вторая/04.mp3",
                           "3 Заключение/1.mp3", "3 Заключение/1-2.mp3", "3 Заключение/2.mp3"}));
}

TEST(Catalogue, AWalkForTheFirstFewGivesHowTheWholeListBegins) {
    const QString root = test::sampleBook() + "/mp3";
    const QStringList whole = BuildCatalogueList(root);
    ASSERT_EQ(whole.size(), 10);
    // Into a subfolder, out of one, into a nested one, to the end, past it.
    for (const qsizetype atMost : {0, 1, 2, 3, 5, 6, 7, 10, 11, 1000}) {
        // The limit is cut to ten for the expected list because first() must not be asked for more
        // than there is. A limit of 0 has to give an empty list, not an unlimited one.
        EXPECT_EQ(BuildCatalogueList(root, atMost), whole.first(std::min(atMost, whole.size())))
            << atMost;
    }
}
