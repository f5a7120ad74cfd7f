#include "platform/safefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ortavina {
namespace {

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// mkstemp's "." and six letters after the settings file's name.
constexpr qsizetype kTempSuffix = 7;

// The longest beginning of name that takes at most `bytes` bytes in UTF-8.
QByteArray utf8Prefix(const QByteArray& name, qsizetype bytes) {
    if (name.size() <= bytes)
        return name;
    qsizetype cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.left(cut);
}

// What the temporary copies of the file named fileName are called before their six letters.
QString temporaryPrefix(const QString& fileName) {
    const QByteArray name = QFile::encodeName(fileName);
    if (name.size() + kTempSuffix <= kFileNameMax)
        return fileName;
    return QFile::decodeName(fittingFileName(name, kFileNameMax - kTempSuffix));
}

} // namespace

QByteArray fittingFileName(const QByteArray& name, qsizetype bytes) {
    if (name.size() <= bytes)
        return name;
    const QByteArray hash =
        QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(8);
    return utf8Prefix(name, bytes - hash.size() - 1) + '-' + hash;
}

namespace {

// mkstemp's six letters and digits after "<prefix>.".
bool isOurTemporaryName(const QString& name, const QString& fileName) {
    if (name.size() != fileName.size() + 7 || !name.startsWith(fileName + QLatin1Char('.')))
        return false;
    for (qsizetype i = fileName.size() + 1; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

} // namespace

int removeStaleTemporaries(const QString& path) {
    const QFileInfo info(path);
    const QString fileName = temporaryPrefix(info.fileName());
    int removed = 0;
    const QStringList entries =
        QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        if (!isOurTemporaryName(name, fileName))
            continue;
        const QString full = info.absolutePath() + QLatin1Char('/') + name;
        struct stat st {};
        const QByteArray encoded = QFile::encodeName(full);
        // Only a plain file of ours: never a link, nothing of another user's.
        if (::lstat(encoded.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::getuid() && ::unlink(encoded.constData()) == 0)
            ++removed;
    }
    return removed;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes) {
    // A file that is a link to one kept elsewhere stays a link: the file it names is replaced.
    const QFileInfo named(path);
    const QString resolved = named.isSymLink() ? named.canonicalFilePath() : QString();
    const QFileInfo info(resolved.isEmpty() ? path : resolved);
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    // A rename would replace even a file we may not write: ask first, and respect a file marked
    // read-only even where permissions would not stop us.
    if (exists && (::access(target.constData(), W_OK) != 0 ||
                   (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))
        return false;
    QByteArray temp = dir + '/' + QFile::encodeName(temporaryPrefix(info.fileName())) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, exists ? (old.st_mode & 07777) : 0644);
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    // The rename itself reaches the disk only with its directory.
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace ortavina
