/*
 * Maps file names between their bytes on disk and QStrings, and finds files whose written names
 * differ from the stored ones in encoding or letter case. fromNative and toNative are the two
 * directions of one mapping, and the calls here that take a path get it through toNative.
 * besideFolder tries exact names first and then turns to matchingCase, which searches directories
 * with nameIgnoringCase and compares names as displayText gives them. Nothing is kept between
 * calls, so each answer reflects the disk at that moment.
 */
#include "platform/nativepath.h"

#include "platform/textcodec.h"

#include <QFile>
#include <QList>

#include <dirent.h>
#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace ortavina {
namespace {

// Byte 0xCF is held as U+DCCF. Bytes below 0x80 are never escaped, so the escapes span U+DC80 to
// U+DCFF, inside the low surrogates.
constexpr char16_t kEscapeBase = 0xDC00;

bool isEscape(char16_t c) {
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

// Validity is judged for the whole part: one invalid byte turns every byte above 0x7F in it into
// an escape, even those that would form a valid sequence. toNative gives back the same bytes
// either way.
QString escapeComponent(QByteArrayView part) {
    if (isValidUtf8(part))
        return QString::fromUtf8(part);
    QString out;
    out.reserve(part.size());
    for (const char byte : part) {
        const auto b = static_cast<unsigned char>(byte);
        out.append(b < 0x80 ? QChar(b) : QChar(char16_t(kEscapeBase + b)));
    }
    return out;
}

} // namespace

QString toLocalSeparators(QString path) {
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// Candidates run from the most literal to the least: the text, its Windows-1251 bytes, then each
// of them with case ignored. When none is found the text form is returned, so a result does not
// mean that the file exists.
QString besideFolder(const QString& folder, const QString& relative) {
    const auto join = [&](const QString& name) {
        if (name.startsWith(QLatin1Char('/')))
            return name;
        return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    };
    const QString asText = join(relative);
    struct stat info {};
    if (::stat(toNative(asText).constData(), &info) == 0)
        return asText;
    // For a plain ASCII name both forms are equal, and the second stat and the second directory
    // walk are skipped.
    const QString asCp1251 = join(fromNative(encodeCp1251(relative)));
    if (asCp1251 != asText && ::stat(toNative(asCp1251).constData(), &info) == 0)
        return asCp1251;
    // Written on Windows, where names ignore case.
    if (const QString matched = matchingCase(asText); matched != asText)
        return matched;
    if (asCp1251 != asText) {
        if (const QString matched = matchingCase(asCp1251); matched != asCp1251)
            return matched;
    }
    return asText;
}

namespace {

bool exists(const QString& path) {
    struct stat info {};
    return ::stat(toNative(path).constData(), &info) == 0;
}

// The name in folder that reads as name without regard to case; the smallest such name on disk
// when there are several, so that the choice does not follow the directory's order.
std::optional<QByteArray> nameIgnoringCase(const QString& folder, QStringView name) {
    DIR* dir = ::opendir(toNative(folder).constData());
    if (!dir)
        return std::nullopt;
    // Both sides are compared as shown text, so a name stored in Windows-1251 can match one
    // written in Unicode.
    const QString wanted = displayText(name).toUpper();
    std::optional<QByteArray> found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView bytes(entry->d_name);
        if (bytes == "." || bytes == "..")
            continue;
        // The cheap byte comparison comes first and spares decoding names that could not win. The
        // bytes are copied because the next readdir may overwrite the entry.
        if ((!found || bytes < *found) && displayText(fromNative(bytes)).toUpper() == wanted)
            found = bytes.toByteArray();
    }
    ::closedir(dir);
    return found;
}

} // namespace

QString matchingCase(const QString& path) {
    if (path.isEmpty() || exists(path))
        return path;
    const QList<QStringView> parts = QStringView(path).split(QLatin1Char('/'));
    const auto special = [](QStringView part) {
        return part.isEmpty() || part == u"." || part == u"..";
    };
    // A folder that exists as written has every folder on its way as written too: the walk
    // starts after the deepest such one, most often the file's own folder.
    QString resolved;
    qsizetype first = 0;
    // Starts at the last folder, since the full path is already known to be missing. For
    // "/books/Disk/a.png" with only "/books" present, "/books/Disk" fails, "/books" succeeds, and
    // the walk begins at part 2, "Disk".
    for (qsizetype i = parts.size() - 2; i >= 0; --i) {
        if (special(parts[i]))
            continue;
        // The parts are views into path, so this difference is the length of the prefix that ends
        // with part i.
        const QString folder = path.left(parts[i].end() - path.constBegin());
        if (exists(folder)) {
            resolved = folder;
            first = i + 1;
            break;
        }
    }
    for (qsizetype i = first; i < parts.size(); ++i) {
        const QStringView part = parts[i];
        const QString folder = resolved;
        // An absolute path has an empty part 0, so its leading slash is added here at part 1.
        if (i > 0)
            resolved += QLatin1Char('/');
        if (special(part)) {
            resolved += part;
            continue;
        }
        const QString asWritten = resolved + part.toString();
        if (exists(asWritten)) {
            resolved = asWritten;
            continue;
        }
        // An empty folder after the first part means that only the leading slash has been passed,
        // hence the root.
        const QString lookIn = i == 0             ? QStringLiteral(".")
                               : folder.isEmpty() ? QStringLiteral("/")
                                                  : folder;
        const auto found = nameIgnoringCase(lookIn, part);
        // One unmatched part gives up the whole walk, so a half-corrected path is never returned.
        if (!found)
            return path;
        resolved += fromNative(*found);
    }
    return resolved;
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Splits at the slash byte before decoding, so one path can mix UTF-8 folders with Windows-1251
// ones. No multi-byte UTF-8 sequence contains that byte.
QString fromNative(QByteArrayView bytes) {
    QString out;
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = bytes.indexOf('/', start);
        const qsizetype end = slash < 0 ? bytes.size() : slash;
        out += escapeComponent(bytes.sliced(start, end - start));
        if (slash < 0)
            return out;
        out += QLatin1Char('/');
        start = slash + 1;
    }
}

QByteArray toNative(QStringView path) {
    QByteArray out;
    qsizetype run = 0; // start of the current run of ordinary text
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        // A low surrogate after a high one is half of a real character and stays in the run:
        // U+1F480 is D83D DC80, whose second half would otherwise pass for byte 0x80.
        const bool paired = i > 0 && QChar::isHighSurrogate(path[i - 1].unicode());
        if (isEscape(c) && !paired) {
            out += path.sliced(run, i - run).toUtf8();
            out += static_cast<char>(c - kEscapeBase);
            run = i + 1;
        }
    }
    out += path.sliced(run).toUtf8();
    return out;
}

QString displayText(QStringView path) {
    QString out;
    bool first = true;
    for (const QStringView part : path.split(QLatin1Char('/'))) {
        if (!first)
            out += QLatin1Char('/');
        first = false;
        const bool escaped =
            std::any_of(part.begin(), part.end(), [](QChar c) { return isEscape(c.unicode()); });
        out += escaped ? decodeCp1251(toNative(part)) : part.toString();
    }
    return out;
}

QString currentDirectory() {
    std::vector<char> buffer(4096);
    // ERANGE means that the buffer is too small, so it doubles from 4096; other errors, such as a
    // deleted directory, give ".".
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return QStringLiteral(".");
        buffer.resize(buffer.size() * 2);
    }
    return fromNative(QByteArrayView(buffer.data()));
}

bool isRegularFile(QStringView path) {
    struct stat st {};
    return ::stat(toNative(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace ortavina

namespace ortavina {

bool openRegularFile(QStringView path, QFile& file) {
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer. The type is then checked on the
    // descriptor itself, so it concerns the very file opened, and on success the QFile owns the
    // descriptor.
    const int fd = ::open(toNative(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// Joins without normalising: "." and ".." parts stay as they are.
QByteArray absoluteNative(QStringView path) {
    if (path.startsWith(QLatin1Char('/')))
        return toNative(path);
    return toNative(currentDirectory()) + '/' + toNative(path);
}

} // namespace ortavina
