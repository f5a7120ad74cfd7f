// Page loading as the viewer does it: decoding, frames, the bounds on nesting and words, its
// resources, and the layout of what is left. Each input must lay out quickly: the runner's
// -timeout catches one that does not.
#include "windows/frameset.h"
#include "windows/htmlview.h"
#include "windows/pageview.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ortavina;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString html = decodeHtmlPage(bytes);
    if (const auto frameset = parseFrameset(html)) {
        (void)frameSizes(frameset->rows, 600);
        (void)frameSizes(frameset->cols, 400);
    }
    // A book's folder with the picture the dictionary names: the page finds it, or misses
    // others, as in a book.
    static QTemporaryDir book = [] {
        QTemporaryDir dir;
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(dir.filePath(QStringLiteral("x.png")));
        return dir;
    }();
    // Laid out at a fixed width from the start: the page is laid out once a run, not once at
    // the view's width and again at another.
    static PageView* page = [] {
        auto* view = new PageView;
        view->setLineWrapMode(QTextEdit::FixedPixelWidth);
        view->setLineWrapColumnOrWidth(400);
        view->resize(400, 300);
        // Never shown, the view would look for its screen by position at every measurement.
        view->setScreen(QGuiApplication::primaryScreen());
        view->setBookFolders({book.path()});
        return view;
    }();
    page->setPage(html, book.filePath(QStringLiteral("page.htm")));
    (void)page->document()->size();
    (void)page->links();
    return 0;
}
