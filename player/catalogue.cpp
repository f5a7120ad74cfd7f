#include "player/catalogue.h"

#include "platform/nativepath.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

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

// A directory entry with its sort key worked out once: disc order by the names as they read,
// the bytes deciding between names that read alike.
struct Entry {
    QString name;
    QByteArray bytes;
    QString base; // upper-cased, before the last dot
    QString ext;  // upper-cased, after it
    unsigned char type = DT_UNKNOWN;
};

bool discOrder(const Entry& a, const Entry& b) {
    if (const int c = comparePadded(a.base, b.base); c != 0)
        return c < 0;
    if (const int c = comparePadded(a.ext, b.ext); c != 0)
        return c < 0;
    return a.bytes < b.bytes;
}

// The entries of a directory, hidden ones ("." and ".." too) left out, in disc order.
std::vector<Entry> entriesOf(const QByteArray& native) {
    std::vector<Entry> entries;
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return entries;
    while (const dirent* found = ::readdir(dir)) {
        if (found->d_name[0] == '.')
            continue;
        Entry entry;
        entry.bytes = QByteArray(found->d_name);
        entry.name = fromNative(entry.bytes);
        std::tie(entry.base, entry.ext) = splitIsoName(displayText(entry.name));
        entry.type = found->d_type;
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), discOrder);
    return entries;
}

void scan(const QString& folder, Walk& walk) {
    const QString listed = folder.isEmpty() ? QStringLiteral(".") : folder;
    const QByteArray native = toNative(listed);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    if (!walk.entered.insert({st.st_dev, st.st_ino}).second)
        return;

    for (const Entry& entry : entriesOf(native)) {
        const bool fragmentName = isFragmentName(entry.name);
        // The listing's own type spares a look at each file; links and unknowns are looked at.
        if (entry.type == DT_REG) {
            if (fragmentName)
                walk.files.append(joinPath(folder, entry.name));
            continue;
        }
        if (entry.type != DT_DIR && entry.type != DT_LNK && entry.type != DT_UNKNOWN)
            continue;
        if (entry.type == DT_LNK || entry.type == DT_UNKNOWN) {
            struct stat target {};
            const QByteArray path = native + '/' + entry.bytes;
            if (::stat(path.constData(), &target) != 0)
                continue; // dangling link or vanished entry
            if (S_ISREG(target.st_mode)) {
                if (fragmentName)
                    walk.files.append(joinPath(folder, entry.name));
                continue;
            }
            if (!S_ISDIR(target.st_mode))
                continue;
        }
        scan(joinPath(folder, entry.name), walk);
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
