// The listener's place in the whole book, and the fragments' lengths it is reckoned from.
#include "platform/cachefolder.h"
#include "platform/mp3length.h"
#include "player/booklengths.h"
#include "player/bookprogress.h"
#include "support.h"

#include <QAction>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSlider>
#include <QThread>
#include <QToolTip>

#include <mutex>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

TEST(BookPlace, ChaptersAndTheTimeHeardAcrossFragments) {
    const QStringList files{"/b/1/a.mp3", "/b/1/b.mp3", "/b/2/c.mp3", "/b/3/d.mp3", "/b/3/e.mp3"};
    const std::vector<int> chapters = chapterNumbers(files);
    EXPECT_EQ(chapters, (std::vector<int>{1, 1, 2, 3, 3}));
    const std::vector<qint64> lengths{60000, 60000, -1, 120000, 60000}; // one not measured
    // The fragment argument counts from 0 and the result from 1, so 3 becomes fragment 4 of 5.
    // Heard is 60000 + 60000 + 30000 = 150000; the unmeasured fragment adds nothing to it or to
    // the total of 300000.
    EXPECT_EQ(bookPlace(chapters, lengths, 3, 30000), (BookPlace{3, 3, 4, 5, 150000, 300000}));
    // A position past the fragment's end counts its length, no more.
    EXPECT_EQ(bookPlace(chapters, lengths, 0, 999999), (BookPlace{1, 3, 1, 5, 60000, 300000}));
    // Lengths not known yet: the numbers only.
    EXPECT_EQ(bookPlace(chapters, {}, 1, 5000), (BookPlace{1, 3, 2, 5, -1, -1}));
    EXPECT_EQ(bookPlace({}, {}, 0, 0), BookPlace{});
}

// Values are cut, not rounded: 22999 ms is 22 seconds. From an hour up the seconds are dropped, so
// 2:21:59 gives only hours and minutes. The cases also cover the Russian plural forms, where 21
// goes with 1 but 11 goes with 5.
TEST(BookPlace, DurationsInWords) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 секунд"},
        {1000, "1 секунда"},
        {22999, "22 секунды"},
        {11000, "11 секунд"},
        {60000, "1 минута"},
        {125000, "2 минуты 5 секунд"},
        {3600000, "1 час"},
        {3600000 * 2 + 60000 * 21 + 59000, "2 часа 21 минута"},
        {3600000 * 11 + 60000 * 14, "11 часов 14 минут"},
        {3600000 * 25, "25 часов"},
        {-5, "0 секунд"},
    };
    for (const auto& [ms, words] : cases)
        EXPECT_EQ(durationWords(ms), QString::fromUtf8(words)) << ms;
    // Minutes get a leading zero only when hours stand before them.
    EXPECT_EQ(durationDigits(3909000), QStringLiteral("1:05:09"));
    EXPECT_EQ(durationDigits(303000), QStringLiteral("5:03"));
}

TEST(BookPlace, WhatIsSaidAndShownAtTheBooksPaceAndFaster) {
    // Two hours and a quarter heard of ten: 7 h 45 min left, 5 h 10 min of it at 1.5×.
    const BookPlace place{2, 5, 14, 120, 3600000 * 2 + 60000 * 15, 3600000 * 10};
    struct Case {
        int speed;
        const char* spoken;
        const char* hint;
    };
    // Speed is in tenths, so 15 means 1.5. The 465 minutes left become 465 / 1.5 = 310, or 5:10,
    // and at 0.5 they become 930, or 15:30. At 10 the part about speed is left out. The share
    // heard, 22.5 %, is cut to 22.
    const Case cases[] = {
        {10,
         "«Книга». Глава 2 из 5, фрагмент 14 из 120. Прослушано 2 часа 15 минут из 10 часов, 22 %. "
         "Осталось 7 часов 45 минут.",
         "Глава 2 из 5, фрагмент 14 из 120\nПрослушано 2:15:00 из 10:00:00 (22 %)\nОсталось "
         "7:45:00"},
        {15,
         "«Книга». Глава 2 из 5, фрагмент 14 из 120. Прослушано 2 часа 15 минут из 10 часов, 22 %. "
         "Осталось 7 часов 45 минут, при скорости 1,5 — 5 часов 10 минут.",
         "Глава 2 из 5, фрагмент 14 из 120\nПрослушано 2:15:00 из 10:00:00 (22 %)\nОсталось "
         "7:45:00, при 1,5× — 5:10:00"},
        {5,
         "«Книга». Глава 2 из 5, фрагмент 14 из 120. Прослушано 2 часа 15 минут из 10 часов, 22 %. "
         "Осталось 7 часов 45 минут, при скорости 0,5 — 15 часов 30 минут.",
         "Глава 2 из 5, фрагмент 14 из 120\nПрослушано 2:15:00 из 10:00:00 (22 %)\nОсталось "
         "7:45:00, при 0,5× — 15:30:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placeSpoken(QStringLiteral("Книга"), place, c.speed),
                  QString::fromUtf8(c.spoken));
        EXPECT_EQ(placeHint(place, c.speed), QString::fromUtf8(c.hint));
    }
    EXPECT_EQ(leftAtSpeed(place, 15), qint64(3600000 * 5 + 60000 * 10));
    // With -1 for both times only the numbers can be told, and the speed passed in makes no
    // difference.
    const BookPlace unknown{1, 2, 3, 4, -1, -1};
    EXPECT_EQ(placeSpoken(QStringLiteral("Книга"), unknown, 15),
              QStringLiteral("«Книга». Глава 1 из 2, фрагмент 3 из 4. Длина книги ещё считается."));
}

TEST(BookLengths, TheKeptFileIsReadBackAndAChangedFragmentIsMeasuredAgain) {
    QTemporaryDir dir;
    QStringList files;
    // The names hold a space, a tab and Cyrillic letters, which the kept file must carry unharmed.
    // Sizes are 1001, 1002 and 1003 bytes, so the measure below gives each file its own length,
    // such as 1001 * 10 = 10010.
    for (const char* name : {"a 1.mp3", "b\tодин.mp3", "c.mp3"}) {
        files << dir.path() + "/" + QString::fromUtf8(name);
        writeFile(files.back(), QByteArray(1000 + int(files.size()), 'x'));
    }
    // Never created: its length must come out as -1 without the measure being called, hence three
    // calls for four files.
    files << dir.path() + "/missing.mp3";
    const QString kept = dir.path() + "/book.lengths";

    // The measure is called away from this thread, so what it records is guarded.
    std::mutex mutex;
    QStringList measured;
    bool onTheWindowsThread = false;
    const LengthMeasure measure = [&](const QString& path) -> std::optional<qint64> {
        const std::lock_guard lock(mutex);
        measured << path;
        onTheWindowsThread = onTheWindowsThread || QThread::currentThread() == qApp->thread();
        return QFileInfo(path).size() * 10;
    };
    auto run = [&] {
        // A new object for each run, so only the kept file can carry lengths from one run to the
        // next.
        BookLengths lengths(measure);
        QSignalSpy done(&lengths, &BookLengths::measured);
        lengths.Start(files, kept);
        // This holds for the later runs too: even when every length comes from the kept file, the
        // result arrives after Start() has returned.
        EXPECT_FALSE(lengths.Known()); // worked out on a thread of its own
        EXPECT_TRUE(waitUntil([&] { return done.count() == 1; }, 10000));
        return lengths.Lengths();
    };
    EXPECT_EQ(run(), (std::vector<qint64>{10010, 10020, 10030, -1}));
    EXPECT_EQ(measured.size(), 3);
    EXPECT_FALSE(onTheWindowsThread);

    measured.clear();
    EXPECT_EQ(run(), (std::vector<qint64>{10010, 10020, 10030, -1}));
    EXPECT_TRUE(measured.isEmpty()) << measured.join(", ").toStdString();

    // Another size, then only another time: measured again, each.
    writeFile(files[1], QByteArray(5000, 'y'));
    measured.clear();
    EXPECT_EQ(run(), (std::vector<qint64>{10010, 50000, 10030, -1}));
    EXPECT_EQ(measured, QStringList{files[1]});
    // Opened without truncation, so the size stays 1003 and only the time differs. It is set an
    // hour back, which shows that an older time counts as a change just as a newer one does.
    QFile touched(files[2]);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                    QFileDevice::FileModificationTime));
    touched.close();
    measured.clear();
    run();
    EXPECT_EQ(measured, QStringList{files[2]});
}

TEST(BookLengths, AKeptFileOfNonsenseIsNoHarm) {
    // Only the last line is complete. Those before it lack a field, hold a negative number or a
    // word where a number belongs, or are no text at all. Names are percent-encoded, so "%2Fa%20b"
    // reads back as "/a b".
    const QByteArray kept = QByteArray("1 2\n-1 0 5 x\nabc 1 2 y\n10 20 30\n") +
                            QByteArray(3000, '\xFF') + "\n7 8 9 %2Fa%20b\n";
    const auto parsed = parseLengths(kept);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].first, QStringLiteral("/a b"));
    EXPECT_EQ(parsed[0].second, (FragmentLength{7, 8, 9}));
    // A line break inside a name must survive a format that keeps one fragment per line.
    const QStringList files{"/a b", "/c\nd"};
    const std::vector<FragmentLength> lengths{{7, 8, 9}, {1, 2, 3}};
    const auto back = parseLengths(formatLengths(files, lengths));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].first, QStringLiteral("/c\nd"));
    EXPECT_EQ(back[1].second, lengths[1]);
}

TEST(BookLengths, GoingAwayMidWorkStopsTheWork) {
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 200; ++i) {
        files << dir.path() + QStringLiteral("/%1.mp3").arg(i);
        writeFile(files.back(), "x");
    }
    // Declared outside the block, so it can be read after the object is gone and stays valid for a
    // call still under way while the object is destroyed.
    std::atomic<int> calls = 0;
    {
        BookLengths lengths([&](const QString&) -> std::optional<qint64> {
            ++calls;
            QThread::msleep(5);
            return 1;
        });
        lengths.Start(files, QString());
        // Waits for the first call, so the object is destroyed in the middle of its work and not
        // before it starts. With 5 ms for each file, most of the 200 are still to come at that
        // point.
        waitUntil([&] { return calls > 0; }, 5000);
    }
    EXPECT_LT(calls.load(), 200);
}

namespace {

// Book "three" on the scripted player, its lengths measured from its files.
struct ThreeBook {
    // The files must be on disk before FormCreate().
    ThreeBook() {
        book.threeFragments();
        f.session().FormCreate();
    }
    void press(const char* item) { f.form().command(item)->trigger(); }
    // Works the place out apart from the program, measuring the same files directly; a file that
    // cannot be measured counts as -1. The chapters are those of threeFragments().
    BookPlace expected(int fragment, qint64 position) {
        std::vector<qint64> lengths;
        for (const QString& file : f.playback().FragmentFiles())
            lengths.push_back(mp3FileLengthMs(file).value_or(-1));
        return bookPlace({1, 1, 2}, lengths, fragment, position);
    }
    // Must stay above f: the book's folder is then current before the program is built and remains
    // so until the program is gone.
    TempBook book;
    FormFixture f;
};

} // namespace

TEST(WhereAmI, TheKeyTellsThePlaceInTheHintWindowThenSpeaksItWhenSpeechIsOn) {
    ThreeBook b;
    const QAction* key = b.f.form().command("N39");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_EQ(key->text(), QStringLiteral("Где я"));
    b.press("N4"); // the second fragment
    b.f.advance(500);
    ASSERT_EQ(b.f.playback().CurrentFragment(), 1);

    // Before the lengths are known (asking starts their work): the numbers, and that they come.
    b.press("N39");
    EXPECT_TRUE(
        QToolTip::text().startsWith(QStringLiteral("«Три». Глава 1 из 2, фрагмент 2 из 3. ")))
        << QToolTip::text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return b.f.program->progress().Known(); }, 10000));
    // The scripted clock stands still between calls to advance(), so the position read here is the
    // one the program used for its hint.
    const BookPlace place = b.expected(1, b.f.backend().Position());
    // Three tones of about a second each: a total above 2500 shows that all three were counted,
    // since two would give about 2000.
    ASSERT_GT(place.totalMs, 2500);
    // The place is shown without asking: the bar's hint and the title line's description.
    EXPECT_EQ(b.f.ui().Track->toolTip(), placeHint(place, 10));
    EXPECT_EQ(b.f.ui().Glav->accessibleDescription(), placeSpoken("Три", place, 10));
    b.press("N39");
    EXPECT_EQ(QToolTip::text(), placeSpoken("Три", place, 10));
    EXPECT_TRUE(QFile::exists(cacheFolder() + "/three.lengths"));

    // Faster, and spoken: the time left at that speed.
    for (int i = 0; i < 5; ++i)
        b.press("N35");
    b.press("N38");
    ASSERT_TRUE(b.f.speech);
    // Drops whatever was said up to now, so the single entry expected below can only come from
    // N39.
    b.f.speech->said.clear();
    b.press("N39");
    ASSERT_EQ(b.f.speech->said.size(), 1);
    EXPECT_EQ(b.f.speech->said.last(),
              placeSpoken("Три", b.expected(1, b.f.backend().Position()), 15));
    EXPECT_TRUE(b.f.speech->said.last().contains(QStringLiteral("при скорости 1,5")));
}

TEST(WhereAmI, TheLengthsAreWorkedOutOnlyAfterTheFirstSound) {
    TempBook book;
    book.threeFragments();
    FormFixture f;
    f.session().FormCreate();
    // Checked before any event is processed; the wait below is what lets the delayed work start.
    // Its 10 seconds are a limit, not a fixed delay.
    EXPECT_FALSE(f.program->progress().Known()); // the start never waits for them
    // Playing from the start: the work begins a moment after the sound does.
    ASSERT_TRUE(waitUntil([&] { return f.program->progress().Known(); }, 10000));
    // Kept as a cache, not beside the bookmarks.
    EXPECT_TRUE(QFile::exists(cacheFolder() + "/three.lengths"));
    EXPECT_FALSE(QFile::exists(f.session().Book().HomePath + "/three.lengths"));
    EXPECT_TRUE(cacheFolder().startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
}
