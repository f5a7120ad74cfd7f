#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class QMenu;

namespace ortavina {

class PagePictures;
class PageView;
struct FrameNode;

// Shows one HTML page from a file: an ordinary page, or a frameset whose frames sit side by
// side or stacked in splitters. It never follows a link: every link click, and Enter on the
// link marked from the keyboard, is reported with the address as the page wrote it.
class HtmlView : public QWidget {
    Q_OBJECT
public:
    explicit HtmlView(QWidget* parent = nullptr);
    ~HtmlView() override;

    // Replaces the page. Raises "Can't locate file: <name>" when there is no such file; a frame
    // that cannot be loaded stays empty.
    void LoadFromFile(const QString& name);
    const QString& currentFile() const { return currentFile_; }

    // Moves the focus mark to the next or previous link: through the focused frame, on into
    // the next frame that has links, and round from the last link to the first.
    void GoNextURL(bool next);
    // The marked link's address, or an empty string.
    QString markedLink() const;

    // The folders the pages' pictures and style sheets may come from (see PageView).
    void setBookFolders(const QStringList& folders);

    // The menu a right click shows; none by default.
    void setPopupMenu(QMenu* menu);

    // The page's documents: one, or one per frame in the order the frameset lists them.
    QList<PageView*> pages() const { return pages_; }

signals:
    void hotSpotClick(const QString& address);
    void mouseMoved(QWidget* page); // the page under the mouse

private:
    // `documents` counts the documents the page has brought so far.
    QWidget* buildDocument(const QString& file, int depth, int& documents);
    QWidget* buildFrameset(const FrameNode& node, const QString& folder, int depth, int& documents);
    PageView* newPage(const QString& html, const QString& file);
    PageView* focusedPage() const;
    void setContent(QWidget* content);

    QWidget* content_ = nullptr;
    QList<PageView*> pages_;
    QPointer<PageView> lastFocused_;
    QMenu* menu_ = nullptr;
    QString currentFile_;
    QStringList bookFolders_{QStringLiteral(".")};
    std::shared_ptr<PagePictures> pictures_; // the current page's, shared by its frames
};

// A page's text: its declared charset, else UTF-8 where valid, else Windows-1251.
QString decodeHtmlPage(const QByteArray& bytes);

// The largest page shown; a larger file shows a short note in its place.
inline constexpr qint64 kPageLimit = 1 << 20;

} // namespace ortavina
