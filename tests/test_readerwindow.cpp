// The reader's window in this process: its theme, keys, following and settings.
#include "reader/readalong.h"
#include "reader/settings.h"
#include "reader/window.h"
#include "support.h"

#include <QApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::reader;
using namespace ortavina::test;

namespace {

// Opens a real window on a text written for it in a temporary folder. That folder is also the
// window's home, so settings saved by one test cannot reach another. The text lies in a chapter
// folder because the title is built from both names. The constructor waits for the window to be
// exposed and then lets events run for 50 ms, so that a test can read scroll positions and
// geometry at once.
struct ReaderWindow {
    explicit ReaderWindow(int lines = 3000, int perMille = 0) {
        QString text;
        for (int i = 0; i < lines; ++i)
            text += QStringLiteral("Строка номер %1 длинного текста.\n").arg(i);
        writeFile(dir.filePath(QStringLiteral("Глава 1/007.txt")), cp1251(text));
        options.textPath = dir.filePath(QStringLiteral("Глава 1/007.txt"));
        options.position.perMille = perMille;
        options.homePath = dir.path();
        window = std::make_unique<TVelmaDoc>(options);
        window->resize(700, 500);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(50);
    }
    QScrollBar* bar() const { return window->view()->verticalScrollBar(); }
    // Keys go to the view that shows the text, not to the window around it.
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(window->view(), static_cast<Qt::Key>(key), mods);
    }

    // Members are destroyed in reverse order, so the window goes first and the folder with its
    // text and settings outlives it.
    QTemporaryDir dir;
    ReaderOptions options;
    std::unique_ptr<TVelmaDoc> window;
};

} // namespace

TEST(ReaderWindow, TitleNamesTheFragmentAndTheTextIsAccessible) {
    ReaderWindow r(10);
    // The file name without its extension comes first and the folder's name follows in brackets:
    // Глава 1/007.txt gives 007 (Глава 1).
    EXPECT_EQ(r.window->windowTitle(), QStringLiteral("007 (Глава 1) — Комфортное чтение"));
    EXPECT_EQ(r.window->view()->accessibleName(), QStringLiteral("Текст фрагмента 007"));
    EXPECT_TRUE(r.window->view()->isReadOnly());
    EXPECT_TRUE(r.window->view()->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    // The file was written as Windows-1251, so this also shows that the window decoded it.
    EXPECT_TRUE(r.window->view()->toPlainText().startsWith(QStringLiteral("Строка номер 0")));
    EXPECT_EQ(r.window->view()->font().pointSize(), kDefaultFontSize);
}

TEST(ReaderWindow, KeysScrollAndScrollingByHandStopsFollowing) {
    ReaderWindow r;
    EXPECT_TRUE(r.window->following());
    EXPECT_EQ(r.bar()->value(), 0);
    r.key(Qt::Key_PageDown);
    // One press from the top measures a page, the unit for the checks below: two pages down and
    // one up must end short of 2 * page.
    const int page = r.bar()->value();
    EXPECT_GT(page, 0);
    EXPECT_FALSE(r.window->following()); // by hand: the voice no longer pulls the text
    r.key(Qt::Key_PageDown);
    EXPECT_GT(r.bar()->value(), page);
    r.key(Qt::Key_PageUp);
    EXPECT_LT(r.bar()->value(), 2 * page);
    r.key(Qt::Key_End);
    EXPECT_EQ(r.bar()->value(), r.bar()->maximum());
    r.key(Qt::Key_Home);
    EXPECT_EQ(r.bar()->value(), 0);
    r.key(Qt::Key_Escape);
    EXPECT_TRUE(r.window->following());

    // The wheel is a hand too.
    QWidget* port = r.window->view()->viewport();
    const QPointF at(port->width() / 2.0, port->height() / 2.0);
    // One notch of the wheel towards the user: an angle of -120, in eighths of a degree, and no
    // pixel distance. It is sent to the viewport, where a scroll area takes its wheel events.
    QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &wheel);
    EXPECT_GT(r.bar()->value(), 0);
    EXPECT_FALSE(r.window->following());
    // A few seconds later it follows the voice again by itself.
    EXPECT_TRUE(waitUntil([&] { return r.window->following(); }, TVelmaDoc::kResumeMs + 2000));
    // Following has just come back by itself, so this stop is the Down key's doing, and Return
    // must then undo it as Escape did above.
    r.key(Qt::Key_Down);
    EXPECT_FALSE(r.window->following());
    r.key(Qt::Key_Return);
    EXPECT_TRUE(r.window->following());
}

TEST(ReaderWindow, TypeGrowsAndShrinksWithinBoundsAndIsKept) {
    ReaderWindow r(10);
    r.key(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(r.window->fontSize(), kDefaultFontSize + 2);
    EXPECT_EQ(r.window->view()->font().pointSize(), kDefaultFontSize + 2);
    r.key(Qt::Key_Minus, Qt::ControlModifier);
    r.key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(r.window->fontSize(), kDefaultFontSize - 2);
    // A press changes the size by two points, so sixty presses ask for 120 points and must stop
    // exactly on the limit.
    for (int i = 0; i < 60; ++i)
        r.key(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(r.window->fontSize(), kMaxFontSize);
    for (int i = 0; i < 60; ++i)
        r.key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(r.window->fontSize(), kMinFontSize);
    r.key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(r.window->fontSize(), kDefaultFontSize);
    r.key(Qt::Key_Plus, Qt::ControlModifier);
    // The size and geometry are read from the folder only after the window has closed, which must
    // have saved them by then.
    r.window->close();
    EXPECT_EQ(readSettings(r.dir.path()).fontSize, kDefaultFontSize + 2);
    EXPECT_FALSE(readSettings(r.dir.path()).geometry.isNull());

    // The next reader opens with it.
    ReaderWindow again(10);
    // Written while the first window is still open. The second one is built from the same options
    // and must take the 30 from the file in its constructor.
    writeSettings(again.dir.path(), {30, QRect()});
    TVelmaDoc next(again.options);
    EXPECT_EQ(next.fontSize(), 30);
}

TEST(ReaderWindow, TheColumnStaysReadableAndTheThemeFollowsTheDesktop) {
    // The palette belongs to the whole application, so it is kept here and put back once the
    // window is gone; otherwise later tests would run with the dark one.
    const QPalette before = QApplication::palette();
    {
        ReaderWindow r(10);
        r.window->resize(1600, 600);
        QTest::qWait(50);
        TextView* view = r.window->view();
        const int column = static_cast<int>(view->document()->textWidth());
        const QString prose =
            QStringLiteral("Он вышел из дома рано утром и долго шёл вдоль реки, ");
        // The column's width divided by the average width of a character in the sample. A column
        // of 600 pixels and a sample of 50 characters 500 pixels wide give 600 * 50 / 500 = 60.
        const int chars =
            static_cast<int>(column * prose.size() / view->fontMetrics().horizontalAdvance(prose));
        EXPECT_GE(chars, 60);
        EXPECT_LE(chars, 75);
        // In the middle of the window: as much room on its left as on its right.
        const QRect port = view->viewport()->geometry();
        const int left = port.left();
        // What remains of the view's width after the scroll bar, the room on the left and the
        // column. With a view of 1600, a bar of 16, 400 on the left and a column of 784, the right
        // side has 400 too.
        const int right = view->width() - view->verticalScrollBar()->width() - left - column;
        EXPECT_GT(left, 100);
        EXPECT_LE(std::abs(left - right), 20) << left << " " << right;

        // Too narrow a window wraps at its own width.
        r.window->resize(300, 600);
        QTest::qWait(50);
        EXPECT_LE(view->document()->textWidth(), view->viewport()->width());
        EXPECT_GT(r.window->view()->palette().color(QPalette::Base).lightness(), 128);

        // Only the two window colours change, while the checks below read Base and Text of the
        // view: it must work out its own colours from the desktop's, and do so while it is open.
        QPalette dark = before;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
        QApplication::setPalette(dark);
        QTest::qWait(20);
        EXPECT_LT(r.window->view()->palette().color(QPalette::Base).lightness(), 128);
        EXPECT_GT(r.window->view()->palette().color(QPalette::Text).lightness(), 128);
    }
    QApplication::setPalette(before);
}

TEST(ReaderWindow, OpensAtThePerMilleOfTheText) {
    ReaderWindow r(3000, 500);
    const qsizetype at = charAtPerMille(r.window->text().size(), 500);
    // The result is not checked here: if the place is not reached in ten seconds, the expectations
    // below fail and show the numbers.
    waitUntil(
        [&] {
            const Passage shown = r.window->visibleRange();
            return shown.start <= at && shown.end >= at;
        },
        10000);
    const Passage shown = r.window->visibleRange();
    EXPECT_LE(shown.start, at);
    EXPECT_GE(shown.end, at);
    // A line of this text is about 35 characters long, so the place must lie within the first few
    // lines shown.
    EXPECT_LT(at - shown.start, 80);
}

TEST(ReaderWindow, ReadingAlongPlacesSentencesByTheVoiceOrSaysItFallsBack) {
    const QString text = QStringLiteral("Осенью в деревне становится тихо и пусто. Птицы улетают "
                                        "на юг, а по утрам на траве лежит иней.");
    struct Case {
        const char* name;
        bool recording;
        VoiceTimeline::State state;
        QString title;
    };
    // Both cases use the same text and differ in whether a 007.wav lies beside it, so state and
    // title depend on the recording.
    const Case cases[] = {
        {"no recording", false, VoiceTimeline::Proportion,
         QStringLiteral("007 (Глава 1) — Комфортное чтение [по доле времени: запись фрагмента не "
                        "читается]")},
        {"its recording", true, VoiceTimeline::Aligned,
         QStringLiteral("007 (Глава 1) — Комфортное чтение")},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ReaderOptions options;
        options.textPath = dir.filePath(QStringLiteral("Глава 1/007.txt"));
        options.homePath = dir.path();
        writeFile(options.textPath, text.toUtf8());
        if (c.recording) {
            // The recording is speech made from the very text shown, under the same stem, and it
            // must exist before follow is called.
            ASSERT_EQ(QProcess::execute(QStringLiteral("espeak-ng"),
                                        {QStringLiteral("-v"), QStringLiteral("ru+m2"),
                                         QStringLiteral("-w"),
                                         dir.filePath(QStringLiteral("Глава 1/007.wav")), text}),
                      0);
        }
        TVelmaDoc window(options);
        window.show();
        EXPECT_EQ(window.timeline(), nullptr);
        // There is no timeline until the window follows something. The player's name is empty, so
        // the test needs no player, and as a child of the window the ReadAlong is deleted with it.
        window.follow(new ReadAlong(QDBusConnection::sessionBus(), QString(), window.fragmentStem(),
                                    0, &window));
        ASSERT_NE(window.timeline(), nullptr);
        // The state settles some time after follow returns. The wait is for any end of Pending,
        // not for the wanted state, so a wrong outcome shows at once in the check below.
        waitUntil([&] { return window.timeline()->state() != VoiceTimeline::Pending; }, 60000);
        EXPECT_EQ(window.timeline()->state(), c.state) << c.name;
        EXPECT_EQ(window.windowTitle(), c.title) << c.name;
    }
}
