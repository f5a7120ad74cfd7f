// Fragments from strangers, on the real engine: a slow or hostile file neither freezes the
// windows nor eats the memory, and a bad one in the middle of a book never strands the rest.
#include "platform/errors.h"
#include "support.h"
#include "windows/bookmarkswindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace ortavina;
using namespace ortavina::test;

namespace {

long peakKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray syncsafe(quint32 n) {
    QByteArray out;
    for (int shift : {21, 14, 7, 0})
        out += char((n >> shift) & 0x7F);
    return out;
}

QByteArray id3v2(const QByteArray& frames) {
    return QByteArray("ID3\x04\x00\x00", 6) + syncsafe(quint32(frames.size())) + frames;
}

QByteArray frame(const QByteArray& data, char flags = 0) {
    return "TXXX" + syncsafe(quint32(data.size())) + QByteArray(1, '\0') + flags + data;
}

// 100,000 tiny frames.
QByteArray manyFrames() {
    QByteArray frames;
    for (int i = 0; i < 100000; ++i)
        frames += frame("\x03x" + QByteArray::number(i) + QByteArray(1, '\0') + "v");
    return id3v2(frames);
}

// About 2 MB of compressed frames, each unpacking to 16 MB of text.
QByteArray compressedFrames() {
    const QByteArray text = "\x03" + QByteArray(16 << 20, 'A');
    const QByteArray packed = qCompress(text, 9).mid(4); // a bare zlib stream
    QByteArray frames;
    while (frames.size() < 2'000'000)
        frames += frame(syncsafe(quint32(text.size())) + packed, '\x09'); // zlib + its length
    return id3v2(frames);
}

void sparse(const QString& path, const QByteArray& start, qint64 size) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, start.constData(), size_t(start.size())), start.size());
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

QByteArray text(qsizetype size) {
    const QByteArray line = "Глава первая, в которой ничего не звучит.\n";
    QByteArray out;
    while (out.size() < size)
        out += line;
    return out;
}

QByteArray garbage(qsizetype size) {
    QByteArray out(size, '\0');
    QRandomGenerator rng(17);
    for (char& c : out)
        c = char(rng.bounded(256));
    return out;
}

} // namespace

TEST(HostileFragments, HugeTagsCostNeitherSecondsNorGigabytes) {
    TempBook book;
    const QByteArray sound = readFile(toneMp3());
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"100,000 frames", manyFrames() + sound},
        {"2 MB of compressed frames", compressedFrames() + sound},
        {"an ordinary tag", id3v2(frame("\x03title" + QByteArray(1, '\0') + "x")) + sound},
    };
    auto player = makeMpv();
    for (const auto& c : cases) {
        book.write("f.mp3", c.bytes);
        const long before = peakKb();
        QElapsedTimer clock;
        clock.start();
        ASSERT_NO_THROW(player->Load(book.path("f.mp3"))) << c.name;
        EXPECT_LT(clock.elapsed(), 5000) << c.name; // a busy machine; alone it is a fraction
        EXPECT_LT(peakKb() - before, 300 * 1024) << c.name;
        EXPECT_NEAR(player->Length(), 1000, 150) << c.name; // the sound after the tag, whole
        player->Seek(500);
        EXPECT_EQ(player->Position(), 500) << c.name;
        player->Play();
        EXPECT_EQ(player->State(), PlayerState::Playing) << c.name;
        EXPECT_TRUE(waitUntil([&] { return player->Position() > 600; }, 5000)) << c.name;
    }
}

TEST(HostileFragments, TheWindowsAreServedWhileALoadTakesItsTime) {
    TempBook book;
    // Text: the engine's format probe reads its limit of it before it gives up.
    book.write("slow.mp3", text(12 << 20));
    auto player = makeMpv();
    int ticks = 0;
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [&] { ++ticks; });
    repaint.start(10);
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(player->Load(book.path("slow.mp3")), AppError);
    const qint64 took = clock.elapsed();
    EXPECT_EQ(player->State(), PlayerState::NotReady);
    if (took > 200) {
        EXPECT_GE(ticks, took / 200) << "served only " << ticks << " times in " << took << " ms";
    }
    // The engine is still sound afterwards.
    book.mp3("good.mp3");
    ASSERT_NO_THROW(player->Load(book.path("good.mp3")));
    EXPECT_NEAR(player->Length(), 1000, 150);
}

namespace {

// A real book with a bad fragment in the middle of its first chapter.
struct WalledBook {
    explicit WalledBook(const std::function<void(TempBook&)>& bad) : f(makeMpv) {
        book.startIni({"walled", "Стена", "start.htm", "mp3"});
        book.pages();
        book.mp3("mp3/01/a.mp3");
        bad(book);
        book.mp3("mp3/01/c.mp3");
        book.mp3("mp3/02/d.mp3");
        f.session().FormCreate();
        f.form().show();
        f.form().activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([this] { return f.form().isActiveWindow(); }, 2000));
    }
    TempBook book;
    FormFixture f;
    TForm1& form() { return f.form(); }
    TZakl* zakl() { return f.zakl(); }
    Playback& playback() { return f.playback(); }
    void press(int key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && form().isAncestorOf(focus) ? focus : &form(), Qt::Key(key),
                        modifiers);
    }
    // A few ticks of the position timer, so that the not-ready state shows.
    void ticks() { QTest::qWait(100); }
    bool playing(int index) {
        return waitUntil(
            [&] {
                return playback().CurrentFragment() == index &&
                       f.backend().State() == PlayerState::Playing;
            },
            5000);
    }
};

} // namespace

TEST(HostileFragments, ABadFragmentInTheMiddleNeverStrandsTheRestOfTheBook) {
    const struct {
        const char* name;
        std::function<void(TempBook&)> bad;
    } cases[] = {
        {"zero bytes", [](TempBook& b) { b.write("mp3/01/b.mp3", ""); }},
        {"garbage", [](TempBook& b) { b.write("mp3/01/b.mp3", garbage(64 << 10)); }},
        {"400 MB of text",
         [](TempBook& b) { sparse(b.path("mp3/01/b.mp3"), text(1 << 20), 400LL << 20); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WalledBook w(c.bad);
        ASSERT_TRUE(w.playing(0));
        // PgDn walks into the wall: the engine's error, and the not-ready state.
        w.press(Qt::Key_PageDown);
        EXPECT_EQ(w.playback().CurrentFragment(), 1);
        ASSERT_EQ(w.f.dialogs.errors.size(), 1u);
        w.ticks();
        EXPECT_EQ(w.f.backend().State(), PlayerState::NotReady);
        EXPECT_FALSE(w.f.ui().ToolBar1->isEnabled());
        // PgDn again gets past it.
        w.press(Qt::Key_PageDown);
        EXPECT_TRUE(w.playing(2));
        // Back into it, and out by the next chapter.
        w.press(Qt::Key_PageUp);
        w.ticks();
        EXPECT_EQ(w.f.backend().State(), PlayerState::NotReady);
        w.press(Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_TRUE(w.playing(3));
        // And out by a bookmark.
        w.zakl()->InsertTop(QStringLiteral("начало"), QStringLiteral("0,0"));
        w.zakl()->SelectFirst();
        EXPECT_THROW(w.playback().OpenFragment(1), AppError);
        w.ticks();
        ASSERT_EQ(w.f.backend().State(), PlayerState::NotReady);
        w.zakl()->BookmarkDblClick();
        EXPECT_TRUE(w.playing(0));
        EXPECT_EQ(w.f.dialogs.errors.size(), 2u);
    }
}
