#pragma once

#include <QTextBrowser>

namespace ortavina {

// Shows one HTML page from a file. It never follows a link: it reports the address as written
// in the page and leaves the rest to its owner.
class HtmlView : public QTextBrowser {
    Q_OBJECT
public:
    explicit HtmlView(QWidget* parent = nullptr);

    // Raises "Can't locate file: <name>" when there is no such file.
    void LoadFromFile(const QString& name);
    const QString& currentFile() const { return currentFile_; }

signals:
    void hotSpotClick(const QString& address);

private:
    QString currentFile_;
};

// A page's text: its declared charset, else UTF-8 where valid, else Windows-1251.
QString decodeHtmlPage(const QByteArray& bytes);

} // namespace ortavina
