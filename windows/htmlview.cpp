#include "windows/htmlview.h"

#include "platform/errors.h"
#include "platform/nativepath.h"
#include "platform/textcodec.h"
#include "player/texts.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace ortavina {

QString decodeHtmlPage(const QByteArray& bytes) {
    static const QRegularExpression charsetRe(
        QStringLiteral(R"(<meta[^>]*charset\s*=\s*["']?\s*([A-Za-z0-9_:.\-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(bytes.left(2048));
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

HtmlView::HtmlView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { emit hotSpotClick(url.toString(QUrl::None)); });
}

void HtmlView::LoadFromFile(const QString& name) {
    constexpr qint64 kPageLimit = 16 << 20;
    const QFileInfo info(name);
    QFile file;
    if (!openRegularFile(name, file))
        throw AppError(texts::CantLocateFile + displayText(name));
    const QString html = decodeHtmlPage(file.read(kPageLimit));
    setSearchPaths({info.absolutePath()});
    document()->setBaseUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    setHtml(html);
    currentFile_ = name;
}

} // namespace ortavina
