#include "player/onecopy.h"

#include "bookmarks/settingsfile.h"
#include "platform/dialogs.h"
#include "platform/filelock.h"
#include "platform/nativepath.h"
#include "platform/sessionbus.h"
#include "player/startini.h"
#include "player/texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace ortavina {
namespace {

// Only a player of ours is asked to raise its windows.
const QString kBusNamePrefix = QStringLiteral("org.mpris.MediaPlayer2.ortavina");
constexpr int kRaiseTimeoutMs = 5000;

} // namespace

std::optional<BookHolder> parseHolderNote(const QByteArray& note) {
    BookHolder holder;
    for (const QByteArray& line : note.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key == "pid") {
            bool ok = false;
            holder.pid = value.toLongLong(&ok);
            if (!ok || holder.pid <= 0)
                return std::nullopt;
        } else if (key == "bus") {
            holder.busName = QString::fromUtf8(value);
        }
    }
    if (holder.pid <= 0)
        return std::nullopt;
    return holder;
}

QByteArray holderNote(const BookHolder& holder) {
    QByteArray note = "pid=" + QByteArray::number(holder.pid) + '\n';
    if (!holder.busName.isEmpty())
        note += "bus=" + holder.busName.toUtf8() + '\n';
    return note;
}

OneCopyPerBook::OneCopyPerBook(QString folder, SessionBus& bus, Dialogs& dialogs)
    : folder_(std::move(folder)), bus_(bus), dialogs_(dialogs) {}

OneCopyPerBook::~OneCopyPerBook() = default;

bool OneCopyPerBook::Claim(const QString& bookId) {
    if (lock_ && bookId_ == bookId)
        return true;
    lock_.reset();
    if (folder_.isEmpty())
        return true;
    // Private to this user, as the runtime folder it lives in is.
    if (!QDir(folder_).exists() && QDir().mkpath(folder_))
        ::chmod(QFile::encodeName(folder_).constData(), 0700);
    auto lock = std::make_unique<FileLock>(bookFilePath(folder_, bookId, QStringLiteral(".lock")));
    switch (lock->state()) {
    case FileLock::State::Held:
        lock->setNote(holderNote({QCoreApplication::applicationPid(), busName_}));
        lock_ = std::move(lock);
        bookId_ = bookId;
        return true;
    case FileLock::State::Unavailable:
        return true; // nothing is known of other copies: this one plays
    case FileLock::State::HeldElsewhere:
        break;
    }
    // Not raised (the other copy is still starting, or does not answer): this copy still ends,
    // since two copies on one book lose bookmarks, and says why.
    const std::optional<BookHolder> holder = parseHolderNote(lock->holderNote());
    if (!holder || !raise(*holder))
        dialogs_.messageBox(nullptr, texts::BookOpenElsewhere, texts::AppTitle, MbButtons::Ok,
                            MbIcon::Information);
    return false;
}

bool OneCopyPerBook::ClaimCurrentFolder() {
    const BookDescription book = readStartIni(QStringLiteral("start.ini"), currentDirectory());
    return !book.found || Claim(book.bookId);
}

void OneCopyPerBook::SetBusName(const QString& busName) {
    busName_ = busName; // a book claimed later (chosen at start) names it too
    if (lock_)
        lock_->setNote(holderNote({QCoreApplication::applicationPid(), busName}));
}

bool OneCopyPerBook::raise(const BookHolder& holder) {
    // The name must be our player's and belong to the process that holds the lock.
    if (!holder.busName.startsWith(kBusNamePrefix) || !bus_.connected() ||
        bus_.ownerPid(holder.busName) != holder.pid)
        return false;
    return bus_
        .call(holder.busName, QStringLiteral("/org/mpris/MediaPlayer2"),
              QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"), {},
              kRaiseTimeoutMs)
        .ok;
}

} // namespace ortavina
