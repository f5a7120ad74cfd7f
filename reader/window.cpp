/*
 * Shows a fragment's text in a window and marks the passage being spoken. TextView handles the
 * column and the keys and passes on zoom, hand scrolling and the wish to follow as signals.
 * TVelmaDoc loads the text, and on a timer and on changes of playback it asks for the passage at
 * the current time, marks it and scrolls to it while following_ is set. Passages are positions in
 * text_, while the document holds shown_.shown, so positions go through toShown or toText when
 * crossing between them.
 */
#include "reader/window.h"

#include "platform/cachefolder.h"
#include "platform/nativepath.h"
#include "reader/readalong.h"
#include "reader/text.h"
#include "reader/voicealign.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace ortavina::reader {
namespace {

const QString kProgramTitle = QStringLiteral("Комфортное чтение");
const QString kMissingText = QStringLiteral("Текста этого фрагмента нет.");
const QString kUnreadableText = QStringLiteral("Текст этого фрагмента не удаётся прочитать.");
// The mark placed by the share of time, and why.
const QString kProportionNote = QStringLiteral("%1 [по доле времени: %2]");
const QString kTruncatedNote =
    QStringLiteral("\n\n[Текст слишком велик: показано только его начало.]");

constexpr int kLineHeightPercent = 160;
// The share of the view's height left above a passage that is scrolled to: in a view 800 pixels
// high it starts about 240 from the top, with some earlier text still in sight.
constexpr double kPassageFromTop = 0.3;

QFont readingFont(int points) {
    QFont font;
    // Tried in this order; the style hint helps to find a serif face when none of them is
    // installed.
    font.setFamilies({QStringLiteral("Noto Serif"), QStringLiteral("DejaVu Serif"),
                      QStringLiteral("Liberation Serif"), QStringLiteral("serif")});
    font.setStyleHint(QFont::Serif, QFont::PreferQuality);
    font.setPointSize(points);
    return font;
}

// Lightness runs from 0 to 255, so 128 is the middle.
bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace

TextView::TextView(QWidget* parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("Text"));
    setReadOnly(true);
    // A caret that the keyboard moves: screen readers read the text from it.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The width depends on the current font, so updateColumn() has to run after the font changes. The
// document's margin is added for both sides, as the wrap width includes it.
int TextView::columnWidth() const {
    // Measured on Russian prose: Cyrillic letters are wider than a font's average character.
    static const QString sample =
        QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей же чаю.");
    const double perCharacter =
        fontMetrics().horizontalAdvance(sample) / static_cast<double>(sample.size());
    return static_cast<int>(perCharacter * kLineCharacters) +
           2 * static_cast<int>(document()->documentMargin());
}

void TextView::updateColumn() {
    const int column = columnWidth();
    // Room for the scroll bar is set aside even while it is hidden. Otherwise its appearing would
    // narrow the column and wrap the text anew.
    const int room = width() - verticalScrollBar()->sizeHint().width();
    // A column of fixed width is laid out once and only moves when the window is resized; a
    // window too narrow for it wraps at its own width instead.
    if (room >= column) {
        // Set just when something differs, as a new wrap width makes the document lay itself out
        // again.
        if (lineWrapMode() != QTextEdit::FixedPixelWidth || lineWrapColumnOrWidth() != column) {
            setLineWrapMode(QTextEdit::FixedPixelWidth);
            setLineWrapColumnOrWidth(column);
        }
        // Half of the spare width goes to the left: with 1000 pixels of room and a column of 700
        // the text starts 150 in. The right side needs no margin, as the column's width is fixed.
        setViewportMargins((room - column) / 2, 0, 0, 0);
    } else {
        setViewportMargins(0, 0, 0, 0);
        setLineWrapMode(QTextEdit::WidgetWidth);
    }
}

void TextView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    updateColumn();
}

void TextView::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    auto* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so Ctrl with the unshifted key zooms as
    // well. Underscore below is the same case for minus.
    case Qt::Key_Equal:
        if (ctrl) {
            emit zoom(1);
            return;
        }
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        if (ctrl) {
            emit zoom(-1);
            return;
        }
        break;
    case Qt::Key_0:
        if (ctrl) {
            emit zoom(0);
            return;
        }
        break;
    case Qt::Key_Home:
        // Moving the caret scrolls just far enough to show it; the bar is then set to its very
        // end. Setting the value does not trigger the bar's action signal, so the hand scrolling
        // is reported explicitly.
        moveCursor(QTextCursor::Start);
        bar->setValue(bar->minimum());
        emit scrolledByHand();
        return;
    case Qt::Key_End:
        moveCursor(QTextCursor::End);
        bar->setValue(bar->maximum());
        emit scrolledByHand();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The view moves first, then following is paused, so that the passage does not pull the
        // text back.
        QTextEdit::keyPressEvent(event);
        emit scrolledByHand();
        return;
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit followRequested();
        return;
    default:
        break;
    }
    QTextEdit::keyPressEvent(event);
}

TVelmaDoc::TVelmaDoc(const ReaderOptions& options, QWidget* parent)
    : QWidget(parent), view_(new TextView(this)), homePath_(options.homePath),
      settings_(readSettings(options.homePath)) {
    setObjectName(QStringLiteral("TVelmaDoc"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFocusProxy(view_);

    // The timer is set up here but started in updatePassage(), and runs while the recording plays.
    highlight_.setInterval(kHighlightMs);
    connect(&highlight_, &QTimer::timeout, this, &TVelmaDoc::updatePassage);
    // Each scroll by hand starts this wait afresh, and following comes back when it has run out.
    resume_.setSingleShot(true);
    resume_.setInterval(kResumeMs);
    connect(&resume_, &QTimer::timeout, this, &TVelmaDoc::resumeFollowing);
    // Scrolling by hand is the bar, the wheel or the keys; the view's own moves (layout, the
    // caret kept visible, the passage kept in view) are not.
    connect(view_->verticalScrollBar(), &QScrollBar::actionTriggered, this, &TVelmaDoc::onScrolled);
    connect(view_, &TextView::scrolledByHand, this, &TVelmaDoc::onScrolled);
    connect(view_, &TextView::zoom, this, [this](int steps) {
        // A step is two points, so one step up from 14 gives 16, and 0 returns to the default
        // size. setFontSize() keeps the result within its limits.
        setFontSize(steps == 0 ? kDefaultFontSize : settings_.fontSize + 2 * steps);
    });
    connect(view_, &TextView::followRequested, this, &TVelmaDoc::resumeFollowing);

    // The theme and font come before the placing and the loading: the window's width is worked out
    // from the column, and the space between paragraphs from the font's height.
    applyTheme();
    applyFont();
    // The kept place is used just when its centre lies on a screen that is there now. Otherwise
    // the window could open out of sight after a monitor was removed.
    if (const QRect g = settings_.geometry; !g.isNull() && QGuiApplication::screenAt(g.center())) {
        setGeometry(g);
    } else {
        const QScreen* on =
            options.player ? QGuiApplication::screenAt(options.player->bounds.center()) : nullptr;
        if (!on)
            on = QGuiApplication::primaryScreen();
        const QRect screen = on ? on->availableGeometry() : QRect(0, 0, 1280, 800);
        // The column with 160 pixels to spare, but no wider than the screen, and four fifths of
        // its height: 864 pixels of 1080.
        const QSize wanted(std::min(view_->columnWidth() + 160, screen.width()),
                           screen.height() * 4 / 5);
        if (options.player)
            setGeometry(firstPlace(screen, *options.player, wanted));
        else
            resize(wanted);
    }
    loadFile(options);
}

TVelmaDoc::~TVelmaDoc() = default;

void TVelmaDoc::loadFile(const ReaderOptions& options) {
    const QString& path = options.textPath;
    const QString absolute =
        path.startsWith(QLatin1Char('/')) ? path : currentDirectory() + QLatin1Char('/') + path;
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = absolute.lastIndexOf(QLatin1Char('.'));
    // For "/books/ch1/03.txt" the stem is "/books/ch1/03", the folder "/books/ch1", the name "03"
    // and the chapter "ch1". A dot in a folder's name is not taken for an extension, as it comes
    // before the last slash. A file directly under the root has no chapter, and the title leaves
    // out the brackets.
    stem_ = dot > slash ? absolute.left(dot) : absolute;
    const QString folder = absolute.left(std::max<qsizetype>(slash, 0));
    const QString name = displayText(stem_.sliced(slash + 1));
    const QString chapter = displayText(folder.sliced(folder.lastIndexOf(QLatin1Char('/')) + 1));
    textPath_ = absolute;
    title_ = chapter.isEmpty() ? QStringLiteral("%1 — %2").arg(name, kProgramTitle)
                               : QStringLiteral("%1 (%2) — %3").arg(name, chapter, kProgramTitle);
    setWindowTitle(title_);
    view_->setAccessibleName(QStringLiteral("Текст фрагмента %1").arg(name));

    const LoadedText loaded = loadText(path);
    QString shown;
    switch (loaded.status) {
    case LoadedText::Ok:
        // Set just for a text that was read. For the two messages below text_ stays empty, and
        // follow() and updatePassage() then neither align nor mark anything.
        text_ = loaded.text;
        shown_ = boundForLayout(text_);
        // The note goes into the document but not into text_, so it is not aligned with the
        // recording and does not shift the positions.
        shown = loaded.truncated ? shown_.shown + kTruncatedNote : shown_.shown;
        break;
    case LoadedText::Missing:
        shown = kMissingText;
        break;
    case LoadedText::Unreadable:
        shown = kUnreadableText;
        break;
    }
    QTextDocument* doc = view_->document();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    QTextBlockFormat block;
    block.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
    block.setBottomMargin(view_->fontMetrics().height() / 2.0);
    // Set before the text goes in, because the paragraphs made by insertText take over the format
    // of the block at the cursor.
    cursor.setBlockFormat(block);
    cursor.insertText(shown);

    const qsizetype at = charAtPerMille(text_.size(), options.position.perMille);
    QTextCursor caret(doc);
    // characterCount() includes the final paragraph separator, so the last valid position is one
    // less. An empty document gives 0.
    caret.setPosition(
        static_cast<int>(std::min<qsizetype>(shown_.toShown(at), doc->characterCount() - 1)));
    view_->setTextCursor(caret);
    // Once laid out at the window's size, the listener's place goes to the top of the window.
    QTimer::singleShot(0, this, [this, at] { scrollToCharacter(at, 0.0); });
}

void TVelmaDoc::follow(ReadAlong* readAlong) {
    readAlong_ = readAlong;
    if (readAlong) {
        connect(readAlong, &ReadAlong::changed, this, &TVelmaDoc::updatePassage);
        // The sentences' places in the recording, found in the background or kept from before.
        if (!text_.isEmpty() && !timeline_) {
            timeline_ = new VoiceTimeline(text_, textPath_, cacheFolder(), this);
            connect(timeline_, &VoiceTimeline::finished, this, &TVelmaDoc::onTimeline);
        }
    }
    // Called directly too, so that the mark appears, or goes when readAlong is null, without
    // waiting for a change.
    updatePassage();
}

void TVelmaDoc::applyTheme() {
    const QPalette desktop = QApplication::palette();
    QPalette p = view_->palette();
    // Judged by the desktop's palette and not the view's, whose colours are replaced below and
    // would answer for the theme chosen before.
    const bool dark = isDark(desktop);
    const QColor paper = dark ? QColor(0x1f, 0x20, 0x24) : QColor(0xfb, 0xf8, 0xf0);
    const QColor ink = dark ? QColor(0xdc, 0xd8, 0xcf) : QColor(0x22, 0x20, 0x1c);
    for (const auto role : {QPalette::Base, QPalette::Window})
        p.setColor(role, paper);
    p.setColor(QPalette::Text, ink);
    view_->setPalette(p);
    view_->setAutoFillBackground(true);
    markPassage(marked_); // the mark's colour goes with the theme
}

void TVelmaDoc::applyFont() {
    view_->setFont(readingFont(settings_.fontSize));
    // The column is measured in characters of the font, so it changes width with it.
    view_->updateColumn();
}

void TVelmaDoc::setFontSize(int points) {
    points = std::clamp(points, kMinFontSize, kMaxFontSize);
    if (points == settings_.fontSize)
        return;
    // Read before the font changes, since the new layout puts other text at the top. The scrolling
    // back is queued and takes the same character to the top again.
    const qsizetype first = visibleRange().start;
    settings_.fontSize = points;
    applyFont();
    QTimer::singleShot(0, this, [this, first] { scrollToCharacter(first, 0.0); });
}

// index counts in text_, and fromTop is the share of the view's height to leave above it.
void TVelmaDoc::scrollToCharacter(qsizetype index, double fromTop) {
    QTextCursor cursor(view_->document());
    cursor.setPosition(static_cast<int>(
        std::clamp<qsizetype>(shown_.toShown(index), 0, view_->document()->characterCount() - 1)));
    // The rectangle is relative to the viewport, so its top is a distance to scroll from the bar's
    // present value. With the bar at 1000, a top of 300, a margin of 4 and 0.3 of 800 pixels, the
    // new value is 1000 + 300 - 4 - 240 = 1056. The bar limits it to its range.
    const QRect r = view_->cursorRect(cursor);
    auto* bar = view_->verticalScrollBar();
    // While this is set onScrolled() ignores what the bar reports, so the program's own move does
    // not pause following.
    scrolling_ = true;
    bar->setValue(bar->value() + r.top() - static_cast<int>(view_->document()->documentMargin()) -
                  static_cast<int>(view_->viewport()->height() * fromTop));
    scrolling_ = false;
}

// The characters nearest to the top left and bottom right corners of the viewport, turned back
// into positions in text_ so that they can be compared with passages.
Passage TVelmaDoc::visibleRange() const {
    const QWidget* port = view_->viewport();
    const int first = view_->cursorForPosition(QPoint(0, 0)).position();
    const int last =
        view_->cursorForPosition(QPoint(port->width() - 1, port->height() - 1)).position();
    return {shown_.toText(first), shown_.toText(last)};
}

void TVelmaDoc::updatePassage() {
    // Without playback or a text there is nothing to follow. The old mark is removed once, and the
    // timer rests until something calls this again.
    if (!readAlong_ || !readAlong_->active() || text_.isEmpty()) {
        highlight_.stop();
        if (!marked_.empty())
            markPassage({});
        return;
    }
    // Until the alignment is done, and when it fails, the passage is estimated from the share of
    // time played.
    const bool aligned = timeline_ && timeline_->state() == VoiceTimeline::Aligned;
    // Music and long pauses are no sentence's: nothing is marked then.
    const Passage passage =
        aligned ? sentenceAt(timeline_->sentences(), readAlong_->positionUs())
                : passageAt(text_, charAtPlayback(text_.size(), readAlong_->positionUs(),
                                                  readAlong_->lengthUs()));
    // The timer mostly finds the same passage again; the selections are then left alone and the
    // view is not repainted for them.
    if (passage != marked_)
        markPassage(passage);
    highlight_.setInterval(aligned ? kAlignedHighlightMs : kHighlightMs);
    if (following_ && !passage.empty()) {
        const Passage shown = visibleRange();
        // The text moves just when part of the passage is out of sight, so it stays still while
        // the mark goes down the page.
        if (passage.start < shown.start || passage.end > shown.end)
            scrollToCharacter(passage.start, kPassageFromTop);
    }
    // In a pause the position stands still, so the timer stops. ReadAlong's changed signal leads
    // back here and starts it again.
    if (readAlong_->playing()) {
        if (!highlight_.isActive())
            highlight_.start();
    } else {
        highlight_.stop();
    }
}

void TVelmaDoc::onTimeline() {
    // The title tells the reader that the mark is an estimate and why. With an alignment it is the
    // plain title.
    setWindowTitle(timeline_->state() == VoiceTimeline::Proportion
                       ? kProportionNote.arg(title_, timeline_->note())
                       : title_);
    updatePassage();
}

// An empty passage leaves the list empty, which removes the old mark. Extra selections are drawn
// over the text without changing the document, the caret or what the reader has selected.
void TVelmaDoc::markPassage(const Passage& passage) {
    marked_ = passage;
    QList<QTextEdit::ExtraSelection> marks;
    if (!passage.empty()) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(view_->document());
        mark.cursor.setPosition(static_cast<int>(shown_.toShown(passage.start)));
        // KeepAnchor leaves the other end at the passage's start, so the cursor spans the whole
        // passage.
        mark.cursor.setPosition(static_cast<int>(shown_.toShown(passage.end)),
                                QTextCursor::KeepAnchor);
        mark.format.setBackground(isDark(QApplication::palette()) ? QColor(0x3b, 0x3f, 0x52)
                                                                  : QColor(0xf6, 0xe7, 0xb0));
        marks.append(mark);
    }
    view_->setExtraSelections(marks);
}

void TVelmaDoc::onScrolled() {
    if (scrolling_)
        return;
    // The reader scrolls by hand: the passage stays marked but no longer pulls the text.
    following_ = false;
    resume_.start();
}

void TVelmaDoc::resumeFollowing() {
    // This is also reached by Escape or Enter while the wait is still running, which must then not
    // fire a second time.
    resume_.stop();
    following_ = true;
    updatePassage();
}

void TVelmaDoc::changeEvent(QEvent* event) {
    // applyTheme() sets the palette of the view alone, so it does not bring the same event back to
    // this window.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyTheme();
    QWidget::changeEvent(event);
}

void TVelmaDoc::closeEvent(QCloseEvent* event) {
    // geometry() leaves out the window's frame, as setGeometry() does, so the window does not
    // creep from one opening to the next. The font size is written along with it.
    settings_.geometry = geometry();
    writeSettings(homePath_, settings_); // a missing or read-only home keeps nothing
    event->accept();
    emit closed();
}

} // namespace ortavina::reader
