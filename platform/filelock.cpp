/*
 * Tries the lock once, in the constructor, without waiting; the descriptor stays open only when
 * the lock was won, and setNote writes through it.
 */
#include "platform/filelock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ortavina {

FileLock::FileLock(const QString& path) {
    // No link is followed and nothing that is not a plain file is opened (a fifo would block).
    fd_ = ::open(QFile::encodeName(path).constData(),
                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat info {};
    // Leaving here keeps state_ at Unavailable.
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        return;
    }
    int taken;
    // Only an interrupting signal causes a retry, so errno still holds the reason for a refusal
    // below.
    while ((taken = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (taken == 0) {
        state_ = State::Held;
        return;
    }
    if (errno == EWOULDBLOCK) {
        state_ = State::HeldElsewhere;
        note_.resize(kNoteLimit);
        const ssize_t n = ::pread(fd_, note_.data(), size_t(kNoteLimit), 0);
        note_.resize(n > 0 ? qsizetype(n) : 0);
    }
    ::close(fd_);
    fd_ = -1;
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_); // the lock goes with it
}

bool FileLock::setNote(const QByteArray& note) {
    if (state_ != State::Held)
        return false;
    const QByteArray bounded = note.left(kNoteLimit);
    // Truncating first keeps the tail of a longer old note from surviving; a reader arriving
    // between the two calls gets an empty note.
    return ::ftruncate(fd_, 0) == 0 &&
           ::pwrite(fd_, bounded.constData(), size_t(bounded.size()), 0) == bounded.size();
}

} // namespace ortavina
