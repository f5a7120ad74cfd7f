// Fragments from strangers, on the real engine: a slow or hostile file neither freezes the
// windows nor eats the memory, and a bad one in the middle of a book never strands the rest.
#include "platform/errors.h"
#include "support.h"
#include "windows/bookmarkswindow.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

using namespace ortavina;
using namespace ortavina::test;

namespace {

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

// The inodes of this process's open network sockets (the ones the system lists under
// /proc/self/net, not the local ones to the display, the sound server and the bus).
std::set<QByteArray> networkSockets() {
    std::set<QByteArray> network;
    for (const char* table : {"tcp", "tcp6", "udp", "udp6", "raw", "raw6"}) {
        const QList<QByteArray> lines =
            readFile(QStringLiteral("/proc/self/net/") + QLatin1String(table)).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            if (fields.size() > 9)
                network.insert(fields[9]);
        }
    }
    std::set<QByteArray> ours;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        char buffer[64] = {};
        const QByteArray path = QFile::encodeName(fds.filePath(fd));
        const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer - 1);
        const QByteArray name(buffer, n > 0 ? n : 0);
        if (name.startsWith("socket:[") && name.endsWith(']')) {
            const QByteArray inode = name.mid(8, name.size() - 9);
            if (network.count(inode))
                ours.insert(inode);
        }
    }
    return ours;
}

// A port on this machine that listens, to tell whether anything came to it.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        auto* any = reinterpret_cast<sockaddr*>(&address);
        if (fd_ >= 0 && ::bind(fd_, any, size) == 0 && ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, any, &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int port() const { return port_; }
    bool called() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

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

// A fragment that is really a stream description or a playlist names places on the network (or
// elsewhere): the engine opens none of them, binds no port, and there is nothing to play.
TEST(HostileFragments, AFragmentThatNamesTheNetworkReachesNothingAndPlaysNothing) {
    const Listener listener; // where every address below leads
    ASSERT_NE(listener.port(), 0);
    const QByteArray port = QByteArray::number(listener.port());
    const QByteArray http = "http://127.0.0.1:" + port;
    const std::set<QByteArray> before = networkSockets();
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"stream description of RTP on UDP ports",
         "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=book\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
         "m=audio 47813 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"},
        {"stream description of RTP with an RTSP control",
         "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=book\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
         "a=control:rtsp://127.0.0.1:" +
             port + "/book\r\nm=audio 47815 RTP/AVP 11\r\na=control:trackID=1\r\n"},
        {"playlist of an RTSP address", "#EXTM3U\nrtsp://127.0.0.1:" + port + "/book\n"},
        {"playlist of a web address", "#EXTM3U\n#EXTINF:1,one\n" + http + "/01.mp3\n"},
        {"segmented web playlist", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
                                   "#EXTINF:1.0,\n" +
                                       http + "/seg0.ts\n#EXT-X-ENDLIST\n"},
        {"concatenation list", "ffconcat version 1.0\nfile '" + http + "/01.mp3'\n"},
    };
    TempBook book;
    auto player = makeMpv();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        book.write("01.mp3", c.bytes);
        // Looked at while the load goes on too: the windows are served meanwhile.
        std::set<QByteArray> seen;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (const QByteArray& inode : networkSockets())
                if (!before.count(inode))
                    seen.insert(inode);
        });
        look.start(5);
        EXPECT_THROW(player->Load(book.path("01.mp3")), AppError);
        look.stop();
        EXPECT_EQ(player->State(), PlayerState::NotReady);
        EXPECT_THROW(player->Play(), AppError);
        EXPECT_NE(player->State(), PlayerState::Playing);
        for (const QByteArray& inode : networkSockets())
            if (!before.count(inode))
                seen.insert(inode);
        EXPECT_TRUE(seen.empty()) << seen.size() << " network sockets opened";
        EXPECT_FALSE(listener.called());
    }
    // A real fragment still plays after them.
    book.mp3("02.mp3");
    ASSERT_NO_THROW(player->Load(book.path("02.mp3")));
    player->Play();
    EXPECT_EQ(player->State(), PlayerState::Playing);
}
