/*
 * Checks how the navigation commands and the text search move through a catalogue of several
 * folders. Each test lays out a small book, lets FormCreate build the catalogue and then compares
 * fragment indices. Those indices follow the sorted catalogue, not the order in which a test lists
 * its files.
 */
#include "support.h"

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// The files must be written before FormCreate, which builds the catalogue from them. The book is
// declared ahead of the form fixture, so it is destroyed after it.
struct Catalogue {
    explicit Catalogue(const QStringList& files) {
        book.startIni({"nav", "Навигация", "start.htm", "mp3"});
        book.pages();
        for (const QString& file : files)
            book.write("mp3/" + file, "not played");
        f.form->FormCreate();
    }
    // Opening the starting fragment first makes each table row independent of the row before it.
    int move(int from, void (TForm1::*command)()) {
        f.form->OpenFragment(from);
        (f.form.get()->*command)();
        return f.form->CurrentFragment;
    }
    TempBook book;
    FormFixture f;
};

struct Move {
    void (TForm1::*command)();
    const char* name;
    int from;
    int to;
};

const auto Next = &TForm1::ToolButton13Click;
const auto Prev = &TForm1::ToolButton14Click;

} // namespace

TEST(Navigation, ChaptersOfThreeFolders) {
    Catalogue c({"01/a.mp3", "01/b.mp3", "02/c.mp3", "02/d.mp3", "03/e.mp3"});
    // The folders hold fragments 0-1, 2-3 and 4. Both commands land on the first fragment of the
    // neighbouring folder, so "prev" from 3 gives 0, not 2. With no neighbour the position stays:
    // "prev" from 1 does not even go back to 0.
    const Move moves[] = {
        {Next, "next", 0, 2}, {Next, "next", 1, 2}, {Next, "next", 2, 4}, {Next, "next", 3, 4},
        {Next, "next", 4, 4}, {Prev, "prev", 2, 0}, {Prev, "prev", 3, 0}, {Prev, "prev", 4, 2},
        {Prev, "prev", 0, 0}, {Prev, "prev", 1, 1},
    };
    for (const Move& m : moves)
        EXPECT_EQ(c.move(m.from, m.command), m.to) << m.name << " from " << m.from;
}

TEST(Navigation, ChaptersAroundASubfolder) {
    // A chapter is an unbroken run of fragments from one folder. The subfolder splits A, so
    // A/3.mp3 is a chapter of its own and "prev" from 3 stops at 2 instead of running back to 0.
    Catalogue c({"A/1.mp3", "A/2/2.mp3", "A/3.mp3", "C/4.mp3"});
    const Move moves[] = {
        {Prev, "prev", 3, 2}, {Prev, "prev", 2, 1}, {Prev, "prev", 1, 0},
        {Next, "next", 0, 1}, {Next, "next", 1, 2}, {Next, "next", 2, 3},
    };
    for (const Move& m : moves)
        EXPECT_EQ(c.move(m.from, m.command), m.to) << m.name << " from " << m.from;
}

TEST(Navigation, FoldersDifferingInCaseAreDifferentChapters) {
    Catalogue c({"x/1.mp3", "X/2.mp3"});
    // Which of the two folders sorts first does not matter here, only that both are present and
    // count as separate chapters.
    ASSERT_EQ(c.f.form->FragmentCount, 2);
    EXPECT_EQ(c.move(0, Next), 1);
    EXPECT_EQ(c.move(1, Prev), 0);
}

TEST(Navigation, FragmentStepsStopAtTheEnds) {
    Catalogue c({"01/a.mp3", "01/b.mp3"});
    // These commands step by one fragment, across the same folder, and do not wrap round at either
    // end.
    EXPECT_EQ(c.move(1, &TForm1::ToolButton8Click), 1);
    EXPECT_EQ(c.move(0, &TForm1::ToolButton5Click), 0);
    EXPECT_EQ(c.move(0, &TForm1::ToolButton8Click), 1);
    EXPECT_EQ(c.move(1, &TForm1::ToolButton5Click), 0);
    EXPECT_EQ(c.f.form->PlayRequested, 1);
}

TEST(Navigation, FindFragmentIgnoresCaseAndTakesTheFirstMatch) {
    Catalogue c({"01/007.mp3", "Глава/Песня.mp3", "glava2/012.MP3", "glava2/013.mp3"});
    TForm1& form = *c.f.form;
    // Disc order: 01, GLAVA2, then the Cyrillic folder.
    EXPECT_EQ(form.FindFragment("007.MP3"), 0);
    EXPECT_EQ(form.FindFragment("песня"), 3);
    EXPECT_EQ(form.FindFragment("ГЛАВА/"), 3);
    // The text may match any part of the path, folder included. Fragments 1 and 2 both lie in
    // glava2, and the lower index wins.
    EXPECT_EQ(form.FindFragment("glava2"), 1);
    EXPECT_EQ(form.FindFragment("GLAVA2/012.mp3"), 1);
    // An empty text matches the first fragment, so -1 is left to mean that nothing was found.
    EXPECT_EQ(form.FindFragment(""), 0);
    EXPECT_EQ(form.FindFragment("nothing.mp3"), -1);
}
