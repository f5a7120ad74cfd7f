// The fragment the player starts loading before the windows are built is the one start-up then
// opens, and nothing is guessed where start-up would ask something first.
#include "player/firstfragment.h"
#include "support.h"

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

// Window places as the program writes them: the settings file's lines 2 to 5.
const QByteArray kPlaces = "0,32,301,371,85\n30,401,359,80,1\n30,85,359,216,1\n391,84,359,327,1\n";

} // namespace

TEST(FirstFragment, TheGuessIsWhatStartUpOpensAndNothingWhereItWouldAsk) {
    const struct {
        const char* name;
        std::optional<QByteArray> settings; // the book's settings file, if any
        bool opened;                        // guessed: the fragment start-up opens
    } cases[] = {
        {"no bookmark: the first fragment", "0,\n" + kPlaces, true},
        {"the first bookmark's fragment", "0,\n" + kPlaces + "Глава\n2,5000\nДругая\n1,0\n", true},
        {"an external player chosen", "1,/usr/bin/mpv\n" + kPlaces, false},
        {"no choice made yet: start-up asks", "-1,\n" + kPlaces, false},
        {"no settings file: start-up asks", std::nullopt, false},
        {"a bookmark past the book's end", "0,\n" + kPlaces + "Далеко\n7,0\n", false},
        {"a bookmark without a place", "0,\n" + kPlaces + "Слово\nнигде\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempBook book;
        book.threeFragments();
        FormFixture f;
        if (c.settings)
            writeFile(f.home.filePath("three.ini"), *c.settings);
        const QString guess = expectedFirstFragment(f.registry);
        if (!c.opened) {
            EXPECT_TRUE(guess.isEmpty()) << guess.toStdString();
            continue;
        }
        ASSERT_FALSE(guess.isEmpty());
        f.session().FormCreate();
        ASSERT_GE(f.playback().CurrentFragment(), 0);
        EXPECT_EQ(guess, f.playback().FragmentFiles().value(f.playback().CurrentFragment()));
    }
}

TEST(FirstFragment, NothingIsGuessedWithoutABookOrAHomeFolder) {
    TempBook book;
    book.threeFragments();
    MemoryRegistry registry;
    EXPECT_TRUE(expectedFirstFragment(registry).isEmpty()); // no home folder remembered
    registry.value = QStringLiteral("relative/home");
    EXPECT_TRUE(expectedFirstFragment(registry).isEmpty());

    TempBook bare; // fragments, but no start.ini
    bare.mp3(QStringLiteral("01.mp3"));
    QTemporaryDir home;
    registry.value = home.path();
    EXPECT_TRUE(expectedFirstFragment(registry).isEmpty());
}
