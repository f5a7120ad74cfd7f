/*
 * Shows one HTML document of a book and reports clicks on its links instead of following them.
 * setPage resets the state of the last page, then hands the bounded text to the document, which
 * comes back through loadResource for pictures and style sheets; resolve turns each name into a
 * path inside the book folders or into nothing. Links are gathered from the laid out text on first
 * request, and their indexes and positions hold until the next setPage. Mouse, keyboard and the
 * LinkMark overlay share marked_, clickedAt_ and caretPlaced_, which decide where a step between
 * links begins.
 */
#include "windows/pageview.h"

#include "platform/bookfile.h"
#include "platform/nativepath.h"
#include "platform/textcodec.h"
#include "windows/accessibility.h"
#include "windows/linkmark.h"
#include "windows/links.h"
#include "windows/pagebounds.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <sys/stat.h>

namespace ortavina {

namespace {

constexpr qint64 kImageFileLimit = 16 << 20;
constexpr qint64 kStyleSheetLimit = 256 << 10;
constexpr qint64 kImagePixelLimit = 24'000'000; // a 6000 × 4000 photograph
// Bounds each side apart from the area: a strip of 100000 × 10 is only a million pixels, yet it is
// refused.
constexpr int kImageSideLimit = 16384;

QString installedOr(const QString& family, QFontDatabase::SystemFont fallback) {
    return QFontDatabase::hasFamily(family) ? family : QFontDatabase::systemFont(fallback).family();
}

QString serifFamily() {
    if (QFontDatabase::hasFamily(QStringLiteral("Times New Roman")))
        return QStringLiteral("Times New Roman");
    QFont serif;
    serif.setStyleHint(QFont::Serif);
    serif.setFamily(QStringLiteral("serif"));
    return serif.family();
}

// A picture the page names, decoded only when its header promises a sane size of at most
// `pixelsLeft` pixels.
QImage readImage(const QString& path, qint64 pixelsLeft) {
    // One byte more than the limit is asked for, so that a file of exactly 16 MiB, which is
    // accepted, can be told from a larger one.
    auto read = readBookFile(path, kImageFileLimit + 1);
    if (!read || read->size() > kImageFileLimit)
        return {};
    QByteArray bytes = std::move(*read);
    // The buffer reads from bytes without copying it, so bytes has to outlive both the buffer and
    // the reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks the header only, nothing is decoded yet. A format that cannot tell its size beforehand
    // gives an invalid size and is refused.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kImageSideLimit || size.height() > kImageSideLimit ||
        qint64(size.width()) * size.height() > std::min(kImagePixelLimit, pixelsLeft))
        return {};
    QImage image = reader.read();
    // The header promised one size; the picture is what counts.
    if (qint64(image.width()) * image.height() > std::min(kImagePixelLimit, pixelsLeft))
        return {};
    return image;
}

} // namespace

// The file is identified before it is opened. stat follows symbolic links, so a link and its
// target share one entry, and the regular file test keeps FIFOs and devices from being opened at
// all. Names that fail here leave no entry and are tried again next time.
QPixmap PagePictures::picture(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(absoluteNative(path).constData(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return {};
    const std::pair<quint64, quint64> id{quint64(info.st_dev), quint64(info.st_ino)};
    if (const auto known = files_.find(id); known != files_.end())
        return known->second;
    // A refusal is remembered as well: the file is not read again under another name.
    QPixmap& picture = files_[id];
    // The budget is what the page has left: after a picture of 24 million pixels, 8 million remain
    // of the 32, and one of 10 million is refused. The null entry made above then stays, for the
    // life of this object.
    QImage image = readImage(path, kPagePixels - pixels_);
    if (image.isNull())
        return {};
    pixels_ += qint64(image.width()) * image.height();
    ++decoded_;
    // Converted here once: a document converts a picture it gets as an image on every layout.
    picture = QPixmap::fromImage(std::move(image));
    return picture;
}

QString pictureName(const QTextImageFormat& picture) {
    // Alt text goes before the title. One made of spaces alone is empty once simplified and counts
    // as missing.
    for (const int property : {int(QTextFormat::ImageAltText), int(QTextFormat::ImageTitle)}) {
        const QString name = picture.stringProperty(property).simplified();
        if (!name.isEmpty())
            return name;
    }
    const QString file = picture.name();
    // Both kinds of slash end a folder name, so "pics\cover.gif" gives "cover.gif". Without a
    // slash lastIndexOf gives -1, and mid(0) keeps the whole name.
    return file.mid(file.lastIndexOf(QRegularExpression(QStringLiteral("[/\\\\]"))) + 1);
}

// One pass that copies the text and counts characters since the last space or tag. A word of 250
// letters gets its breaks before the 101st and the 201st, since the count starts again at 1 with
// the letter after a break.
QString breakLongWords(const QString& html) {
    QString out;
    out.reserve(html.size() + html.size() / kLongWord);
    bool inTag = false;
    int run = 0;
    int entity = -1; // characters since an "&" that may still be an entity's name
    for (const QChar c : html) {
        // A break inside "&amp;" would spoil the entity, so none is added while one may be open,
        // nor before its semicolon; the run keeps counting and the break falls on the next
        // character that allows it. After 12 letters or digits the "&" is taken for plain text, so
        // it cannot hold breaks off for long.
        if (c == QLatin1Char('&'))
            entity = 0;
        else if (entity >= 0 && entity < 12 && (c.isLetterOrNumber() || c == QLatin1Char('#')))
            ++entity;
        else
            entity = -1;
        if (inTag) {
            inTag = c != QLatin1Char('>');
        } else if (c == QLatin1Char('<')) {
            inTag = true;
            run = 0;
        } else if (c.isSpace()) {
            run = 0;
        } else if (++run > kLongWord && entity < 0 && c != QLatin1Char(';')) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

PageView::PageView(QWidget* parent) : QTextBrowser(parent) {
    installAccessibility();
    // The browser must not load a clicked link by itself: mouseReleaseEvent, keyPressEvent and
    // followMark emit hotSpotClick instead.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    document()->setUndoRedoEnabled(false);
    QFont font(serifFamily());
    document()->setDefaultFont(font);
    const QString fixed = installedOr(QStringLiteral("Courier New"), QFontDatabase::FixedFont);
    document()->setDefaultStyleSheet(
        QStringLiteral("pre, tt, code, kbd, samp { font-family: \"%1\"; }").arg(fixed));
    // The focus mark: the link's text on grey, the same whether the window is active or not.
    QPalette colours = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, Qt::gray);
        colours.setColor(group, QPalette::HighlightedText, colours.color(QPalette::WindowText));
    }
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
    // Without tracking, move events come only while a button is held, and mouseMoved would stay
    // silent otherwise.
    viewport()->setMouseTracking(true);
    // Fires for moves made by code as well, markLink's included, which is why setPage clears the
    // flag after loading.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { caretPlaced_ = true; });
    mark_ = new LinkMark(viewport());
    connect(mark_, &LinkMark::activated, this, &PageView::followMark);
    connect(mark_, &LinkMark::focused, this, &PageView::focused);
    // Goes to the base class handler, past PageView::keyPressEvent, so Enter is not handled here a
    // second time as a link key.
    connect(mark_, &LinkMark::keyForPage, this,
            [this](QKeyEvent* event) { QTextBrowser::keyPressEvent(event); });
    // The mark is placed in viewport coordinates and does not scroll with the text, so each scroll
    // has to place it anew.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PageView::placeMark);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &PageView::placeMark);
}

void PageView::setPage(const QString& html, const QString& file,
                       std::shared_ptr<PagePictures> pictures) {
    // pictures_ is never null, as loadResource relies on it. A page given no shared pictures
    // starts with a new, unspent share of pixels.
    pictures_ = pictures ? std::move(pictures) : std::make_shared<PagePictures>();
    file_ = file;
    folder_ = file.isEmpty() ? QString() : folderOf(file);
    ++pageNumber_;
    links_.clear();
    linksKnown_ = false;
    // The mark has to go before the text changes: its index refers to the list just cleared.
    dropMark();
    clickedAt_ = -1;
    pressedHref_.clear();
    // Loading asks loadResource for style sheets and pictures, so pictures_ and folder_ must be
    // set by now.
    setHtml(breakLongWords(boundNesting(html)));
    // Must follow setHtml, which can move the caret and so set the flag. Otherwise the first step
    // between links would start from a caret nobody placed.
    caretPlaced_ = false;
}

// Gives an empty path for whatever may not be shown; picture() takes that as no picture. The order
// matters: the name is first joined to the page's folder, and only the joined path is tested
// against the book folders.
QString PageView::resolve(const QUrl& name) const {
    if (folder_.isEmpty())
        return {};
    QString path;
    if (name.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        path = name.toLocalFile();
    else if (name.scheme().isEmpty() || name.scheme().size() == 1) // relative, or a drive
        path = HTMLToDos(name.toString(QUrl::FullyEncoded));
    else
        return {}; // nothing comes from the network
    path = toLocalSeparators(path);
    if (path.isEmpty())
        return {};
    // A page shows what its book carries: nothing from elsewhere on the machine.
    path = besideFolder(folder_, path);
    for (const QString& root : bookFolders_) {
        if (isInsideFolder(path, root))
            return path;
    }
    return {};
}

void PageView::setBookFolders(const QStringList& folders) {
    // Read at each resolve, so the folders should be set before setPage; pictures the document
    // already has are not asked for again.
    bookFolders_ = folders;
}

QVariant PageView::loadResource(int type, const QUrl& name) {
    // Always an answer that is not null, even for nothing: on a null one the document, and
    // its picture handler, would open the file by its raw name themselves, wherever it is,
    // FIFOs included. A picture that may not be shown is one transparent pixel.
    if (type == QTextDocument::ImageResource) {
        // The pixmap comes from the page's shared store, so a repeated picture costs no second
        // decoding.
        QPixmap picture = pictures_->picture(resolve(name));
        if (picture.isNull()) {
            picture = QPixmap(1, 1);
            picture.fill(Qt::transparent);
        }
        return picture;
    }
    if (type == QTextDocument::StyleSheetResource) {
        // A linked sheet does not pass through boundNesting with the page's text, so its lengths
        // are bounded here.
        if (const auto sheet = readBookFile(resolve(name), kStyleSheetLimit))
            return boundStyleLengths(decodeBookText(*sheet));
        return QString(QLatin1String(""));
    }
    return QByteArray("");
}

const QList<PageView::Link>& PageView::links() const {
    if (linksKnown_)
        return links_;
    // Tells a page without links from one not searched yet; an empty list alone could not.
    linksKnown_ = true;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            // Positions are document positions with end exclusive. A fragment can hold several
            // equal pictures in a row, so the picture's name is repeated once for each, with
            // spaces to part it from neighbouring words.
            const int start = fragment.position();
            const int end = start + fragment.length();
            // A picture is one character (U+FFFC) that a screen reader cannot say.
            const QString text =
                format.isImageFormat()
                    ? QLatin1Char(' ') +
                          QStringList(fragment.length(), pictureName(format.toImageFormat()))
                              .join(QLatin1Char(' ')) +
                          QLatin1Char(' ')
                    : fragment.text();
            // A link split into several fragments (bold inside it, say) is one link.
            if (!links_.isEmpty() && links_.last().end == start &&
                links_.last().href == format.anchorHref()) {
                // Fragments 10 to 14 and 14 to 20 with one address become a link from 10 to 20. A
                // paragraph break takes up a position itself, so a link that runs on into the next
                // paragraph is a second entry.
                links_.last().end = end;
                links_.last().text += text;
                continue;
            }
            links_.append({start, end, format.anchorHref(), text});
        }
    }
    // Done after joining, since trimming each fragment would lose the spaces between them.
    for (Link& link : links_)
        link.text = link.text.simplified();
    return links_;
}

// An index out of range removes the mark. Otherwise the link is selected in the text and the
// overlay laid over it; marked_ is set first because scrolling the link into view already calls
// placeMark.
void PageView::markLink(int index) {
    const auto& all = links();
    if (index < 0 || index >= all.size())
        return clearMark();
    marked_ = index;
    clickedAt_ = -1;
    QTextCursor cursor(document());
    cursor.setPosition(all[index].start);
    cursor.setPosition(all[index].end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
    // Read before the mark is changed or shown, so that it tells where the focus was when the call
    // came.
    const bool hadFocus = mark_->hasFocus();
    mark_->setLink(all[index].text, all[index].href);
    placeMark();
    mark_->show();
    if (hadFocus) // the mark keeps the focus: a screen reader hears the new link
        mark_->setFocus();
}

void PageView::focusMark() {
    if (marked_ >= 0)
        mark_->setFocus();
    else
        setFocus();
}

// Uses links_ directly, since a marked link means the list has been built. Called after each
// scroll and resize, and does nothing without a mark.
void PageView::placeMark() {
    if (marked_ < 0 || marked_ >= links_.size())
        return;
    QTextCursor cursor(document());
    cursor.setPosition(links_[marked_].start);
    const QRect first = cursorRect(cursor);
    cursor.setPosition(links_[marked_].end);
    const QRect last = cursorRect(cursor);
    // A link that wraps is framed on its first line.
    const int right = last.top() == first.top() ? last.right() : viewport()->width() - 1;
    // The frame stands two pixels out at the sides and one above and below: text from 50 to 120 is
    // framed from 48 to 122. The max keeps it at least 7 pixels wide.
    mark_->setGeometry(QRect(QPoint(first.left() - 2, first.top() - 1),
                             QPoint(std::max(right + 2, first.left() + 4), first.bottom() + 1)));
}

// Leaves the selection in the text, unlike clearMark: its direct callers replace the text or move
// the caret next. The focus is taken back before hiding, because Qt passes the focus of a hidden
// widget on to the next one in the chain.
void PageView::dropMark() {
    marked_ = -1;
    if (mark_->hasFocus())
        setFocus();
    mark_->hide();
}

void PageView::resizeEvent(QResizeEvent* event) {
    // The base class lays the text out for the new width first; the link's place is known only
    // after that.
    QTextBrowser::resizeEvent(event);
    placeMark();
}

void PageView::clearMark() {
    if (marked_ < 0)
        return;
    dropMark();
    QTextCursor cursor = textCursor();
    // The caret stays at the end of the link, so a step back from there finds that same link
    // again.
    cursor.clearSelection();
    setTextCursor(cursor);
}

// Gives the index to mark next, or -1 or the count when there is none that way; markStep checks
// the range. With links at 10–20 and 40–50, a caret at 30 gives 1 forward and 0 back, while one at
// 15 gives 1 forward and -1 back.
int PageView::stepFromCaret(bool next) const {
    const int count = int(links().size());
    if (clickedAt_ < 0 && !caretPlaced_)
        return next ? 0 : count - 1;
    // The last click goes before the caret, until markLink forgets it.
    const int at = clickedAt_ >= 0 ? clickedAt_ : textCursor().position();
    // A caret in a link counts as that link: the step goes to its neighbour.
    for (int i = 0; i < count; ++i) {
        if (links_[i].start <= at && at < links_[i].end)
            return next ? i + 1 : i - 1;
    }
    if (next) {
        int i = 0;
        while (i < count && links_[i].start < at)
            ++i;
        return i;
    }
    int i = count - 1;
    while (i >= 0 && links_[i].end > at)
        --i;
    return i;
}

bool PageView::markStep(bool next) {
    const int count = int(links().size());
    // With three links and the last one marked, a step on gives 3, which is out of range: the mark
    // goes and the caller gets false.
    const int target = marked_ < 0 ? stepFromCaret(next) : marked_ + (next ? 1 : -1);
    if (target < 0 || target >= count) {
        clearMark();
        return false;
    }
    markLink(target);
    return true;
}

void PageView::followMark() {
    if (marked_ >= 0 && marked_ < links().size())
        emit hotSpotClick(links_[marked_].href);
}

void PageView::mousePressEvent(QMouseEvent* event) {
    // Kept for the release: it counts as a click only when it falls on the same address, so
    // dragging from one link to another follows neither.
    pressedHref_ =
        event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    if (event->button() == Qt::LeftButton) {
        if (marked_ >= 0)
            dropMark(); // the click puts the caret elsewhere
        clickedAt_ = cursorForPosition(event->position().toPoint()).position();
    }
    QTextBrowser::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit pressed();
}

void PageView::mouseReleaseEvent(QMouseEvent* event) {
    const QString href = anchorAt(event->position().toPoint());
    const bool clicked =
        event->button() == Qt::LeftButton && !href.isEmpty() && href == pressedHref_;
    // Cleared before the base class runs, and the signal goes out last, so a receiver that calls
    // setPage does not change the text under the handler.
    pressedHref_.clear();
    QTextBrowser::mouseReleaseEvent(event);
    if (clicked)
        emit hotSpotClick(href);
}

void PageView::mouseMoveEvent(QMouseEvent* event) {
    QTextBrowser::mouseMoveEvent(event);
    emit mouseMoved();
}

void PageView::focusInEvent(QFocusEvent* event) {
    QTextBrowser::focusInEvent(event);
    emit focused();
}

void PageView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The marked link, else the link the caret was put in (a screen reader may put it there).
        const int at = textCursor().selectionStart();
        // Runs only without a mark and with a placed caret, so Enter on a fresh page does not
        // follow a link at its very start. When no link matches, the key goes on to the base
        // class.
        for (int i = 0; marked_ < 0 && caretPlaced_ && i < links().size(); ++i) {
            if (links_[i].start <= at && at < links_[i].end)
                return emit hotSpotClick(links_[i].href);
        }
        if (marked_ >= 0)
            return followMark();
    }
    QTextBrowser::keyPressEvent(event);
}

} // namespace ortavina
