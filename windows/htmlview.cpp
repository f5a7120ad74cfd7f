#include "windows/htmlview.h"

#include "platform/bookfile.h"
#include "platform/errors.h"
#include "platform/nativepath.h"
#include "platform/textcodec.h"
#include "player/texts.h"
#include "windows/frameset.h"
#include "windows/links.h"
#include "windows/pageview.h"

#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QSplitter>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>

namespace ortavina {

namespace {

// Frames within frames: how deep pages may lead, and how many documents a page may bring.
constexpr int kMaxFrameDocumentDepth = 6;
constexpr int kMaxDocuments = 48;
constexpr int kMaxFramesPerSet = 64;

// A splitter that gives its parts the sizes the frameset asks for, until the user drags one.
class FrameSplitter : public QSplitter {
public:
    FrameSplitter(Qt::Orientation orientation, QStringList specs)
        : QSplitter(orientation), specs_(std::move(specs)) {
        setChildrenCollapsible(false);
        setHandleWidth(3);
        connect(this, &QSplitter::splitterMoved, this, [this] { adjusted_ = true; });
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QSplitter::resizeEvent(event);
        if (adjusted_ || count() == 0)
            return;
        const int whole = orientation() == Qt::Horizontal ? width() : height();
        setSizes(frameSizes(specs_, std::max(0, whole - handleWidth() * (count() - 1))));
        adjusted_ = false; // setSizes does not count as the user's drag
    }

private:
    QStringList specs_;
    bool adjusted_ = false;
};

QString frameFile(const QString& src, const QString& folder) {
    const QString path = toLocalSeparators(HTMLToDos(src));
    if (path.isEmpty())
        return {};
    return besideFolder(folder, path);
}

// A page's text, or a short page saying it is too large to show; nothing when the file is not
// there (or is no regular file).
std::optional<QString> readPage(const QString& file) {
    const auto bytes = readBookFile(file, kPageLimit + 1);
    if (!bytes)
        return std::nullopt;
    if (bytes->size() > kPageLimit)
        return QStringLiteral("<body><p>%1</p></body>")
            .arg(texts::PageTooLarge.arg(displayText(file).toHtmlEscaped()));
    return decodeHtmlPage(*bytes);
}

} // namespace

QString decodeHtmlPage(const QByteArray& bytes) {
    static const QRegularExpression charsetRe(
        QStringLiteral(R"(<meta[^>]*charset\s*=\s*["']?\s*([A-Za-z0-9_:.\-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(bytes.left(4096));
    const auto match = charsetRe.match(head);
    if (match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        if (name == QLatin1String("windows-1251") || name == QLatin1String("cp1251") ||
            name == QLatin1String("x-cp1251"))
            return decodeCp1251(bytes);
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return decodeBookText(bytes);
}

HtmlView::HtmlView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setContent(newPage({}, {}));
}

HtmlView::~HtmlView() = default;

PageView* HtmlView::newPage(const QString& html, const QString& file) {
    auto* page = new PageView;
    page->setBookFolders(bookFolders_);
    page->setMinimumSize(1, 1); // a frame may be as small as its frameset makes it
    page->setPage(html, file, pictures_);
    page->setContextMenuPolicy(menu_ ? Qt::CustomContextMenu : Qt::NoContextMenu);
    connect(page, &PageView::hotSpotClick, this, &HtmlView::hotSpotClick);
    connect(page, &PageView::mouseMoved, this, [this, page] { emit mouseMoved(page); });
    connect(page, &PageView::focused, this, [this, page] { lastFocused_ = page; });
    // The link keys go on in the frame clicked, from the place clicked.
    connect(page, &PageView::pressed, this, [this, page] {
        lastFocused_ = page;
        for (PageView* other : std::as_const(pages_))
            if (other != page)
                other->clearMark();
    });
    connect(page, &QWidget::customContextMenuRequested, this, [this, page](const QPoint& at) {
        if (menu_)
            menu_->popup(page->viewport()->mapToGlobal(at));
    });
    pages_.append(page);
    return page;
}

void HtmlView::setBookFolders(const QStringList& folders) {
    bookFolders_ = folders;
    for (PageView* page : pages_)
        page->setBookFolders(folders);
}

void HtmlView::setPopupMenu(QMenu* menu) {
    menu_ = menu;
    for (PageView* page : pages_)
        page->setContextMenuPolicy(menu ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

void HtmlView::setContent(QWidget* content) {
    if (content_ == content)
        return;
    const bool hadFocus = content_ && content_->isAncestorOf(QApplication::focusWidget());
    if (content_) {
        layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    layout()->addWidget(content_);
    content_->show(); // now, not when the event loop next runs: a click may follow at once
    setFocusProxy(pages_.isEmpty() ? nullptr : pages_.first());
    if (hadFocus && !pages_.isEmpty())
        pages_.first()->setFocus();
}

void HtmlView::LoadFromFile(const QString& name) {
    // Books made on Windows and discs name their pages in any case.
    const QString file = matchingCase(name);
    const auto read = readPage(file);
    if (!read)
        throw AppError(texts::CantLocateFile + displayText(name));
    const QString& html = *read;
    currentFile_ = file;
    pictures_ = std::make_shared<PagePictures>();
    // An ordinary page replacing another keeps its viewer, and with it the keyboard focus.
    if (pages_.size() == 1 && content_ == pages_.first() && !parseFrameset(html)) {
        pages_.first()->setPage(html, file, pictures_);
        return;
    }
    pages_.clear();
    int documents = 0;
    QWidget* content = nullptr;
    if (auto frameset = parseFrameset(html)) {
        ++documents;
        content = buildFrameset(*frameset, folderOf(file), 1, documents);
    } else {
        content = newPage(html, file);
    }
    setContent(content);
}

QWidget* HtmlView::buildDocument(const QString& file, int depth, int& documents) {
    if (file.isEmpty() || depth > kMaxFrameDocumentDepth || documents >= kMaxDocuments)
        return newPage({}, {});
    ++documents;
    // A frame shows what the book carries, as its pictures do.
    const bool inBook =
        std::any_of(bookFolders_.begin(), bookFolders_.end(),
                    [&](const QString& root) { return isInsideFolder(file, root); });
    const auto read = inBook ? readPage(file) : std::nullopt;
    if (!read)
        return newPage({}, {});
    const QString& html = *read;
    if (auto frameset = parseFrameset(html))
        return buildFrameset(*frameset, folderOf(file), depth + 1, documents);
    return newPage(html, file);
}

QWidget* HtmlView::buildFrameset(const FrameNode& node, const QString& folder, int depth,
                                 int& documents) {
    if (!node.isFrameset) {
        QWidget* frame = buildDocument(frameFile(node.src, folder), depth, documents);
        frame->setAccessibleName(node.name);
        return frame;
    }
    const QStringList rows = node.rows.mid(0, kMaxFramesPerSet);
    const QStringList cols = node.cols.mid(0, kMaxFramesPerSet);
    std::size_t next = 0;
    const auto part = [&]() -> QWidget* {
        if (next < node.children.size())
            return buildFrameset(node.children[next++], folder, depth, documents);
        return newPage({}, {}); // the frameset names more places than frames
    };
    const auto line = [&](Qt::Orientation orientation, const QStringList& specs,
                          const std::function<QWidget*()>& make) {
        const QStringList sizes = specs.isEmpty() ? QStringList{QStringLiteral("*")} : specs;
        auto* splitter = new FrameSplitter(orientation, sizes);
        for (qsizetype i = 0; i < sizes.size(); ++i)
            splitter->addWidget(make());
        return splitter;
    };
    if (!rows.isEmpty() && !cols.isEmpty()) // a grid, filled row by row
        return line(Qt::Vertical, rows, [&] { return line(Qt::Horizontal, cols, part); });
    if (!rows.isEmpty())
        return line(Qt::Vertical, rows, part);
    return line(Qt::Horizontal, cols, part);
}

PageView* HtmlView::focusedPage() const {
    for (PageView* page : pages_) {
        if (page->markedIndex() >= 0)
            return page;
    }
    if (lastFocused_ && pages_.contains(lastFocused_.data()))
        return lastFocused_;
    return pages_.isEmpty() ? nullptr : pages_.first();
}

void HtmlView::GoNextURL(bool next) {
    PageView* start = focusedPage();
    if (!start)
        return;
    if (start->markStep(next)) {
        start->focusMark();
        return;
    }
    // Past the frame's last link: on to the next frame that has any, round to the first.
    const qsizetype count = pages_.size();
    const qsizetype from = pages_.indexOf(start);
    for (qsizetype step = 1; step <= count; ++step) {
        PageView* page = pages_[(from + (next ? step : -step) + count * 2) % count];
        if (page->links().isEmpty())
            continue;
        page->markLink(next ? 0 : int(page->links().size()) - 1);
        page->focusMark();
        return;
    }
}

QString HtmlView::markedLink() const {
    for (PageView* page : pages_) {
        if (page->markedIndex() >= 0)
            return page->links().at(page->markedIndex()).href;
    }
    return {};
}

} // namespace ortavina
