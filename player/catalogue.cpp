#include "player/catalogue.h"

#include "platform/nativepath.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>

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

// File systems that hold the machine's state, never a book: a walk that reaches one (a link to
// "/", a line 4 that climbs out of the book) does not go in.
bool isPseudoFileSystem(const char* path) {
    struct statfs fs {};
    if (::statfs(path, &fs) != 0)
        return true;
    constexpr unsigned long kPseudo[] = {
        0x9fa0,     // proc
        0x62656572, // sysfs
        0x1cd1,     // devpts
        0x27e0eb,   // cgroup
        0x63677270, // cgroup2
        0x64626720, // debugfs
        0x74726163, // tracefs
        0x73636673, // securityfs
        0x6165676c, // pstore
        0xcafe4a11, // bpf
        0x62656570, // configfs
        0x65735543, // fusectl
        0x19800202, // mqueue
        0x958458f6, // hugetlbfs
        0x0187,     // autofs
        0x42494e4d, // binfmt_misc
    };
    const auto type = static_cast<unsigned long>(fs.f_type);
    for (const unsigned long pseudo : kPseudo) {
        if (type == pseudo)
            return true;
    }
    return false;
}

struct Walk {
    dev_t devices; // the file system on /dev: devtmpfs reports tmpfs's type, so it goes by place
    std::set<DirKey> around; // the folders that hold the book's folder: no link leads up there
    std::set<DirKey> entered;
    std::map<dev_t, bool> pseudo; // per file system met: whether it is one of the above
    QStringList& files;
    qsizetype before; // what files held when the walk began
    qsizetype atMost; // the walk ends once it has added this many
};

// A directory entry with its sort key worked out once: disc order by the names as they read,
// the bytes deciding between names that read alike.
struct Entry {
    QString name;
    QByteArray bytes;
    QString base; // upper-cased, before the last dot
    QString ext;  // upper-cased, after it
    unsigned char type =
        DT_UNKNOWN; // DT_REG, DT_DIR, DT_LNK, or DT_UNKNOWN where the disc says nothing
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

// Enters a directory the walk has reached (its stat in st): once only, and never on a pseudo
// file system or into the machine's devices.
bool mayEnter(const QByteArray& native, const struct stat& st, Walk& walk) {
    const DirKey key{st.st_dev, st.st_ino};
    if (st.st_dev == walk.devices || walk.around.count(key) || !walk.entered.insert(key).second)
        return false;
    auto known = walk.pseudo.find(st.st_dev);
    if (known == walk.pseudo.end())
        known = walk.pseudo.emplace(st.st_dev, isPseudoFileSystem(native.constData())).first;
    return !known->second;
}

void scanEntered(const QString& folder, const QByteArray& native, dev_t device, Walk& walk);

void enter(const QString& path, const struct stat& st, Walk& walk) {
    const QByteArray native = toNative(path);
    if (S_ISDIR(st.st_mode) && mayEnter(native, st, walk))
        scanEntered(path, native, st.st_dev, walk);
}

void scanEntered(const QString& folder, const QByteArray& native, dev_t device, Walk& walk) {
    for (const Entry& e : entriesOf(native)) {
        if (walk.files.size() - walk.before >= walk.atMost)
            return;
        const QString path = joinPath(folder, e.name);
        // A plain file needs no stat: its name decides. Everything else is looked at once.
        if (e.type == DT_REG) {
            if (isFragmentName(e.name))
                walk.files.append(path);
            continue;
        }
        if (e.type != DT_DIR && e.type != DT_LNK && e.type != DT_UNKNOWN)
            continue; // a device, FIFO or socket is never a fragment
        struct stat st {};
        if (::stat((native + '/' + e.bytes).constData(), &st) != 0)
            continue; // dangling link or vanished entry
        if (S_ISREG(st.st_mode)) {
            if (isFragmentName(e.name))
                walk.files.append(path);
        } else if (S_ISDIR(st.st_mode)) {
            // A directory of the tree itself that is another file system is a mount point the
            // book did not bring; a link may lead to another file system, as copied books do.
            if (e.type == DT_DIR && st.st_dev != device)
                continue;
            enter(path, st, walk);
        }
    }
}

// The folders above the book's folder as it lies on disk, up to "/".
std::set<DirKey> foldersAround(const QByteArray& native) {
    std::set<DirKey> around;
    char* real = ::realpath(native.constData(), nullptr);
    if (!real)
        return around;
    QByteArray path(real);
    std::free(real);
    while (path.size() > 1) {
        path.truncate(std::max<qsizetype>(1, path.lastIndexOf('/')));
        struct stat st {};
        if (::stat(path.constData(), &st) == 0)
            around.insert({st.st_dev, st.st_ino});
    }
    return around;
}

void scan(const QString& folder, Walk& walk) {
    const QString listed = folder.isEmpty() ? QStringLiteral(".") : folder;
    struct stat st {};
    if (::stat(toNative(listed).constData(), &st) != 0)
        return;
    const QByteArray native = toNative(listed);
    walk.around = foldersAround(native);
    if (S_ISDIR(st.st_mode) && mayEnter(native, st, walk))
        scanEntered(folder, native, st.st_dev, walk);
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

void ScanFolder(const QString& folder, QStringList& files, qsizetype atMost) {
    // /dev counts only where it is a file system of its own.
    struct stat dev {};
    struct stat root {};
    const bool mounted =
        ::stat("/dev", &dev) == 0 && ::stat("/", &root) == 0 && dev.st_dev != root.st_dev;
    Walk walk{mounted ? dev.st_dev : dev_t(-1), {}, {}, {}, files, files.size(), atMost};
    scan(folder, walk);
}

QStringList BuildCatalogueList(const QString& folder, qsizetype atMost) {
    QStringList files;
    ScanFolder(folder, files, atMost);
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
