#pragma once

#include <QByteArray>
#include <QString>

namespace ortavina {

// An advisory lock on one file (flock), held while the object lives. The system lets it go when
// the holder dies, however it dies, so a killed holder never stands in the way; programs the
// holder starts do not inherit it. The file carries a short note from its holder (who it is and
// where it can be reached), which the others read.
class FileLock {
public:
    enum class State {
        Held,          // ours
        HeldElsewhere, // another holder has it: holderNote() says who
        Unavailable,   // the file cannot be made or locked: nothing is known either way
    };

    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State state() const { return state_; }
    // The holder's note, as it was when the lock was tried (HeldElsewhere), at most kNoteLimit
    // bytes.
    QByteArray holderNote() const { return note_; }
    // Replaces the note others read, while the lock is ours; false when it could not be written.
    bool setNote(const QByteArray& note);

    static constexpr qsizetype kNoteLimit = 4096;

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
    QByteArray note_;
};

} // namespace ortavina
