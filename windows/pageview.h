#pragma once

#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QTextBrowser>
#include <QTextFormat>

#include <map>
#include <memory>
#include <utility>

namespace ortavina {

// The pictures of one page, its frames included. Each file is read and decoded once however the
// page spells its name, and all of them together hold at most kPagePixels pixels: a page cannot
// make the window decode one picture many times over, or many pictures past what it can hold.
class PagePictures {
public:
    // The picture in the file at path (held as in nativepath.h), or a null one when it is no
    // picture, too large, or past the page's share.
    QPixmap picture(const QString& path);
    // The pixels decoded so far, and how many files they came from.
    qint64 pixels() const { return pixels_; }
    int decoded() const { return decoded_; }

private:
    std::map<std::pair<quint64, quint64>, QPixmap> files_; // by device and inode
    qint64 pixels_ = 0;
    int decoded_ = 0;
};

inline constexpr qint64 kPagePixels = 32'000'000;

// One HTML document of a page or of a frame. It reports a link's address exactly as the page
// wrote it and never follows it; its pictures and style sheets come from the page's folder only,
// within bounds of size.
class LinkMark;

class PageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);

    // The page's text, and its file for the names it uses; an empty file name gives an empty
    // page. The frames of one page share its pictures; without them the page has its own.
    void setPage(const QString& html, const QString& file,
                 std::shared_ptr<PagePictures> pictures = nullptr);
    const PagePictures& pictures() const { return *pictures_; }
    const QString& file() const { return file_; }
    // Where the page's pictures and style sheets may come from (the current directory unless
    // set): a name that leads elsewhere, through ".." or a link, shows nothing.
    void setBookFolders(const QStringList& folders);

    struct Link {
        int start = 0;
        int end = 0;
        QString href; // as written
        QString text;
    };
    // The links in the order of the text. A picture in a link counts as its alt text, else its
    // title, else its file name.
    const QList<Link>& links() const;
    // Counts the pages shown: what was found in one page is not taken for the next one's.
    quint64 pageNumber() const { return pageNumber_; }

    // The focus mark: one link shown selected, followed by Enter. markStep moves it one link on
    // (or back) and returns false, leaving no mark, when there is none further that way; without
    // a mark it starts from where the listener put the caret (a click in the text or on a link).
    bool markStep(bool next);
    void markLink(int index);
    void clearMark();
    int markedIndex() const { return marked_; }
    void followMark();
    // The keyboard focus to the marked link, where a screen reader hears it.
    void focusMark();
    LinkMark* mark() const { return mark_; }

signals:
    void hotSpotClick(const QString& address);
    void mouseMoved();
    void focused();
    void pressed(); // a click in the page: the link keys go on from there

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString resolve(const QUrl& name) const;
    int stepFromCaret(bool next) const;
    void placeMark();
    void dropMark();

    QString file_;
    QString folder_;
    QStringList bookFolders_{QStringLiteral(".")};
    std::shared_ptr<PagePictures> pictures_ = std::make_shared<PagePictures>();
    mutable QList<Link> links_; // found when first asked for
    mutable bool linksKnown_ = false;
    int marked_ = -1;
    quint64 pageNumber_ = 0;
    bool caretPlaced_ = false; // moved since the page came: a fresh page's caret means nothing
    int clickedAt_ = -1;       // where the last click fell, until a link is marked
    LinkMark* mark_ = nullptr;
    QString pressedHref_;
};

// The page's text with an invisible break opportunity (U+200B) in every run of more than
// kLongWord characters without a space, outside its tags: line breaking is quadratic in the
// length of a word, and one endless word would freeze the window.
QString breakLongWords(const QString& html);

// What a picture is called where words are wanted: its alt text, else its title, else its file
// name.
QString pictureName(const QTextImageFormat& picture);
inline constexpr int kLongWord = 100;

} // namespace ortavina
