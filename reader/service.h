#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantList>

namespace ortavina::reader {

class TVelmaDoc;

// The reader window on the session bus: the name the player looks for, owned while the window
// exists, and the message that closes it. A second reader waits in line for the name, so the
// player's lookups always find one reader and close them one after the other.
class ReaderService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ortavina.TVelmaDoc")
public:
    ReaderService(const QDBusConnection& bus, TVelmaDoc* window);
    ~ReaderService() override;

    bool published() const { return published_; }
    // Gives the name up: the window is going.
    void withdraw();

public slots:
    // The player's close message is 33168 with 100 and 100; any other message is ignored.
    Q_SCRIPTABLE int SendMessage(uint message, int wParam, int lParam);
    // What the window shows, for tests and tools: [first, last) of the marked passage and
    // whether the view follows the voice; the characters in the window.
    Q_SCRIPTABLE QVariantList MarkedPassage() const;
    Q_SCRIPTABLE QVariantList VisibleRange() const;

private:
    QDBusConnection bus_;
    TVelmaDoc* window_;
    bool published_ = false;
};

} // namespace ortavina::reader
