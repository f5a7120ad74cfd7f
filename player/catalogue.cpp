#include "player/catalogue.h"

#include "platform/nativepath.h"

#include <algorithm>
#include <set>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace ortavina {
namespace {

int comparePadded(QStringView a, QStringView b) {
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = i < a.size() ? a[i].unicode() : u' ';
        const char16_t cb = i < b.size() ? b[i].unicode() : u' ';
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

std::pair<QString, QString> splitIsoName(const QString& name) {
    const QString upper = name.toUpper();
    const qsizetype dot = upper.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {upper, QString()};
    return {upper.left(dot), upper.mid(dot + 1)};
}

using DirKey = std::pair<dev_t, ino_t>;

struct Walk {
    std::set<DirKey> entered;
    QStringList& files;
};

// The entries of a directory as the bytes on disk; "." and ".." left out.
QStringList entriesOf(const QByteArray& native) {
    QStringList names;
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name != "." && name != "..")
            names.append(fromNative(name));
    }
    ::closedir(dir);
    return names;
}

void scan(const QString& folder, Walk& walk) {
    const QString listed = folder.isEmpty() ? QStringLiteral(".") : folder;
    const QByteArray native = toNative(listed);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    if (!walk.entered.insert({st.st_dev, st.st_ino}).second)
        return;

    QStringList names = entriesOf(native);
    // Disc order by the names as they read; the bytes decide between names that read alike.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = isoNameCompare(displayText(a), displayText(b));
        return c != 0 ? c < 0 : toNative(a) < toNative(b);
    });
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString path = joinPath(folder, name);
        struct stat entry {};
        if (::stat(toNative(path).constData(), &entry) != 0)
            continue; // dangling link or vanished entry
        if (S_ISDIR(entry.st_mode))
            scan(path, walk);
        else if (S_ISREG(entry.st_mode) && isFragmentName(name))
            walk.files.append(path);
    }
}

} // namespace

int isoNameCompare(const QString& a, const QString& b) {
    const auto [baseA, extA] = splitIsoName(a);
    const auto [baseB, extB] = splitIsoName(b);
    if (const int c = comparePadded(baseA, baseB); c != 0)
        return c;
    return comparePadded(extA, extB);
}

bool isFragmentName(const QString& name) {
    return name.size() >= 3 &&
           (name.endsWith(QLatin1String("mp3")) || name.endsWith(QLatin1String("MP3")));
}

QString joinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

void ScanFolder(const QString& folder, QStringList& files) {
    Walk walk{{}, files};
    scan(folder, walk);
}

QStringList BuildCatalogueList(const QString& folder) {
    QStringList files;
    ScanFolder(folder, files);
    return files;
}

QString directoryOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

bool hasDirectory(const QString& path) {
    return path.contains(QLatin1Char('/'));
}

} // namespace ortavina
