#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace ortavina {

class Dialogs;
class FileLock;
class SessionBus;

// Who holds a book's lock, from its note: the process, and the bus name where its windows can be
// raised (empty while it has none yet).
struct BookHolder {
    qint64 pid = 0;
    QString busName;
};
std::optional<BookHolder> parseHolderNote(const QByteArray& note);
QByteArray holderNote(const BookHolder& holder);

// A book is open in one copy of the program at a time: two copies would each write the book's
// settings file whole over the other's, and one's bookmarks would be lost. Each book has a lock
// in folder, named as its settings file is; a lock that cannot be made never stops a start.
class OneCopyPerBook {
public:
    OneCopyPerBook(QString folder, SessionBus& bus, Dialogs& dialogs);
    ~OneCopyPerBook();
    OneCopyPerBook(const OneCopyPerBook&) = delete;
    OneCopyPerBook& operator=(const OneCopyPerBook&) = delete;

    // True: the book is this copy's (or no lock could be had). False: another copy has it open;
    // that copy's windows are raised over the bus, or, when it cannot be reached there, the
    // listener is told the book is open, and this copy is to end without a sound or a write.
    bool Claim(const QString& bookId);
    // The same for the book in the current folder, when it has a start.ini; true otherwise.
    bool ClaimCurrentFolder();
    // Where this copy's windows can be raised, for a later copy to find.
    void SetBusName(const QString& busName);

private:
    bool raise(const BookHolder& holder);

    QString folder_;
    SessionBus& bus_;
    Dialogs& dialogs_;
    std::unique_ptr<FileLock> lock_;
    QString bookId_;
    QString busName_;
};

} // namespace ortavina
