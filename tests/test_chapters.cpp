/*
 * Pins down how a catalogue list falls into chapters, judged by the folder part of the paths
 * alone, without touching the disk. The step tables give for one index the first fragment of the
 * chapter after it and of the one before it, with -1 for nowhere to go. The last test looks a
 * fragment up by a piece of its path.
 */
#include "player/chapters.h"

#include <gtest/gtest.h>

using namespace ortavina;

namespace {

struct Step {
    const char* name;
    int from;
    int next; // first fragment of the next chapter, -1: none
    int previous;
};

// EXPECT lets the remaining steps run after one has failed, so the step's name in the message
// tells which of them broke.
void expectSteps(const QStringList& files, std::initializer_list<Step> steps) {
    for (const Step& s : steps) {
        EXPECT_EQ(nextChapterStart(files, s.from), s.next) << s.name << ": next from " << s.from;
        EXPECT_EQ(previousChapterStart(files, s.from), s.previous)
            << s.name << ": previous from " << s.from;
    }
}

} // namespace

TEST(Chapters, ThreeFolders) {
    // The chapters start at 0, 2 and 4. From 3 the way back leads to 0, not to 2, the start of the
    // chapter one is already in.
    expectSteps({"b/01/a.mp3", "b/01/b.mp3", "b/02/c.mp3", "b/02/d.mp3", "b/03/e.mp3"},
                {
                    {"first of the first chapter", 0, 2, -1},
                    {"second of the first chapter", 1, 2, -1},
                    {"first of the middle chapter", 2, 4, 0},
                    {"inside the middle chapter goes to the chapter before", 3, 4, 0},
                    {"the last chapter has no next", 4, -1, 2},
                });
}

TEST(Chapters, ASubfolderIsAChapterBetweenTheRunsOfItsParent) {
    // A/3.mp3 does not join A/1.mp3 although the folder is the same, because A/2 lies between
    // them; the four entries make four chapters.
    expectSteps({"A/1.mp3", "A/2/2.mp3", "A/3.mp3", "C/4.mp3"},
                {
                    {"before the subfolder", 0, 1, -1},
                    {"the subfolder", 1, 2, 0},
                    {"the parent again", 2, 3, 1},
                    {"the last folder", 3, -1, 2},
                });
}

TEST(Chapters, FoldersDifferingOnlyInCaseAreDifferentChapters) {
    expectSteps({"x/1.mp3", "X/2.mp3"}, {{"lower", 0, 1, -1}, {"upper", 1, -1, 0}});
}

TEST(Chapters, EntriesWithoutAFolderNeitherEndNorStartAChapter) {
    // From 0 the search passes the loose entry and the second file of "a", and stops at 3. From 3
    // the way back reaches 0, since the loose entry does not split "a".
    expectSteps({"a/1.mp3", "loose.mp3", "a/2.mp3", "b/3.mp3"},
                {
                    {"no folder: nowhere to go", 1, -1, -1},
                    {"same folder across the loose entry", 0, 3, -1},
                    {"previous skips the loose entry", 3, -1, 0},
                });
}

TEST(Chapters, OutsideTheCatalogueNothingMoves) {
    // With two entries, 2 is the first index past the end and -1 the value for no fragment.
    const QStringList files{"a/1.mp3", "b/2.mp3"};
    for (int index : {-1, 2, 100}) {
        EXPECT_EQ(nextChapterStart(files, index), -1) << index;
        EXPECT_EQ(previousChapterStart(files, index), -1) << index;
    }
    EXPECT_EQ(nextChapterStart({}, 0), -1);
}

TEST(Chapters, FindFragmentIgnoresCaseAndTakesTheFirstMatch) {
    const QStringList files{"./01/007.mp3", "./GLAVA2/012.MP3", "./glava2/013.mp3",
                            "./Глава/Песня.mp3"};
    const struct {
        const char* name;
        QString wanted;
        int found;
    } cases[] = {
        {"file name in other case", "007.MP3", 0},
        {"Cyrillic in other case", "песня", 3},
        {"folder with separator", "ГЛАВА/", 3},
        {"first of two folders", "glava2", 1},
        {"folder and file", "glava2/013", 2},
        {"empty name matches the first", "", 0},
        {"no such fragment", "nothing.mp3", -1},
        {"a link's backslashes are separators", "glava2\\012.MP3", 1},
        {"backslash before a folder", "\\glava2\\013", 2},
    };
    // The wanted text may stand anywhere in the path. "\glava2\013" is looked for as "/glava2/013"
    // and found inside "./glava2/013.mp3", while plain "glava2" already stops at entry 1, whose
    // folder is in capitals.
    for (const auto& c : cases)
        EXPECT_EQ(findFragment(files, c.wanted), c.found) << c.name;
}
