#pragma once

#include "reader/layoutbounds.h"
#include "reader/position.h"
#include "reader/settings.h"
#include "reader/voicealign.h"

#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace ortavina::reader {

class ReadAlong;

// What the reader was started with.
struct ReaderOptions {
    QString textPath; // as given: the bare name in the working directory, held as nativepath does
    PositionArgument position;
    QString homePath;                  // where the settings file lives; empty: none is kept
    std::optional<PlayerPlace> player; // where the player's windows are: the reader opens beside
};

// The text view: a read-only, accessible text with a caret for screen readers, a column of
// comfortable width in the middle, and the reader's keys.
class TextView : public QTextEdit {
    Q_OBJECT
public:
    explicit TextView(QWidget* parent = nullptr);
    // The column stays about this many characters wide, centred in the window.
    static constexpr int kLineCharacters = 66;
    int columnWidth() const; // in pixels, for the current font
    void updateColumn();

signals:
    void zoom(int steps);
    void followRequested();
    // The reader moved through the text from the keyboard.
    void scrolledByHand();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The reader's window, TVelmaDoc: the text of one fragment, opened where the listener is, and
// while the player plays that fragment, the passage being heard kept in view and marked.
class TVelmaDoc : public QWidget {
    Q_OBJECT
public:
    explicit TVelmaDoc(const ReaderOptions& options, QWidget* parent = nullptr);
    ~TVelmaDoc() override;

    // Reading along with a player; without one the window only opens at the given position.
    void follow(ReadAlong* readAlong);

    TextView* view() const { return view_; }
    const QString& text() const { return text_; }
    Passage marked() const { return marked_; }
    bool following() const { return following_; }
    // The characters shown in the window now, [first, last).
    Passage visibleRange() const;
    int fontSize() const { return settings_.fontSize; }
    // The absolute path of the text without its extension, as the player names the fragment.
    QString fragmentStem() const { return stem_; }

    // After scrolling by hand, following resumes after this long.
    static constexpr int kResumeMs = 5000;
    static constexpr int kHighlightMs = 1000;
    // With sentences placed by the voice, the mark moves on as soon as the next one begins.
    static constexpr int kAlignedHighlightMs = 100;
    // Where sentences are placed by the voice rather than by the proportion of time; null
    // until reading along begins.
    VoiceTimeline* timeline() const { return timeline_; }

signals:
    // The window was closed, by any way there is: the reader's life ends with it.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void loadFile(const ReaderOptions& options);
    void applyTheme();
    void applyFont();
    void setFontSize(int points);
    void scrollToCharacter(qsizetype index, double fromTop);
    void updatePassage();
    void markPassage(const Passage& passage);
    void onScrolled();
    void resumeFollowing();
    void onTimeline();

    TextView* view_;
    QString text_;
    ShownText shown_; // text_ as it is laid out; places in the view map through it
    QString stem_;
    QString textPath_; // absolute
    QString title_;
    QString homePath_;
    ReaderSettings settings_;
    QPointer<ReadAlong> readAlong_;
    QPointer<VoiceTimeline> timeline_;
    Passage marked_;
    bool following_ = true;
    bool scrolling_ = false; // a scroll of our own is under way
    QTimer highlight_;       // the estimate moves on while the player plays
    QTimer resume_;
};

} // namespace ortavina::reader
