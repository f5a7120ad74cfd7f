#include "platform/shell.h"

#include "platform/mpvplayer.h"
#include "platform/nativepath.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

#include <cstdlib>

#include <sys/stat.h>

namespace ortavina {

namespace {

// Types that a desktop runs rather than shows, whatever their permissions.
const char* const kLauncherTypes[] = {
    "application/x-desktop",
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-ms-shortcut",
    "application/x-msi",
    "application/x-bat",
    "application/vnd.microsoft.portable-executable",
    "application/vnd.appimage",
    "application/x-iso9660-appimage",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/vnd.flatpak.ref",
    "application/vnd.flatpak",
};

// Names that a desktop hands to a runner (Wine, Java, a portal) whatever their content says.
const QStringList kLauncherSuffixes = {
    QStringLiteral("desktop"),    QStringLiteral("exe"),  QStringLiteral("com"),
    QStringLiteral("bat"),        QStringLiteral("cmd"),  QStringLiteral("pif"),
    QStringLiteral("scr"),        QStringLiteral("lnk"),  QStringLiteral("msi"),
    QStringLiteral("jar"),        QStringLiteral("jnlp"), QStringLiteral("appimage"),
    QStringLiteral("flatpakref"),
};

bool startsWithShebang(const QString& path) {
    QFile file;
    return openRegularFile(path, file) && file.read(2) == "#!";
}

// The file or folder at path with every link followed, when it is a regular file or a folder:
// never a pipe, a device or a socket, which the desktop would block on or hand to a program.
std::optional<QString> resolvedTarget(const QString& path) {
    char* resolved = ::realpath(toNative(path).constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    const QByteArray target(resolved);
    std::free(resolved);
    struct stat st {};
    if (::stat(target.constData(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return std::nullopt;
    return fromNative(target);
}

} // namespace

bool isLauncher(const QString& localPath) {
    const QFileInfo info(localPath);
    if (info.isDir())
        return false;
    if (kLauncherSuffixes.contains(info.suffix(), Qt::CaseInsensitive))
        return true;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchDefault);
    if (type.inherits(QStringLiteral("application/x-desktop")))
        return true;
    // Scripts count as executables to the type database; read as text they run nothing, so
    // for text the run bit decides.
    if (!type.inherits(QStringLiteral("text/plain"))) {
        for (const char* launcher : kLauncherTypes) {
            if (type.inherits(QString::fromLatin1(launcher)))
                return true;
        }
    }
    // Discs and memory sticks mark every file runnable, so the run bit alone proves nothing: it
    // counts for scripts and for files of no known type.
    constexpr auto runBits = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser;
    if (info.permissions() & runBits)
        return startsWithShebang(localPath) || type.isDefault();
    return false;
}

std::optional<QUrl> shellTarget(const QString& dosPath, const QString& currentDir) {
    QString path = toLocalSeparators(dosPath);
    if (path.isEmpty())
        return std::nullopt;
    // A scheme has two letters at least: "D:" is a drive.
    static const QRegularExpression schemeRe(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]+):"));
    const auto scheme = schemeRe.match(path);
    if (scheme.hasMatch()) {
        const QString name = scheme.captured(1).toLower();
        if (name == QLatin1String("http") || name == QLatin1String("https") ||
            name == QLatin1String("mailto")) {
            const QUrl url(path, QUrl::TolerantMode);
            if (!url.isValid() || (name != QLatin1String("mailto") && url.host().isEmpty()))
                return std::nullopt;
            return url;
        }
        if (name != QLatin1String("file"))
            return std::nullopt;
        path = QUrl(path, QUrl::TolerantMode).toLocalFile();
        if (path.isEmpty())
            return std::nullopt;
    }
    // An anchor or query of a local page means nothing to the file system.
    if (path.startsWith(QLatin1Char('#')))
        return std::nullopt;
    const QString full =
        QDir::isAbsolutePath(path) ? path : QDir(currentDir).absoluteFilePath(path);
    // A link is judged by what it leads to, and that is what the desktop is given: a link's own
    // name ("notes.txt") says nothing of its target (a launcher, a pipe, a device).
    const std::optional<QString> target = resolvedTarget(full);
    if (!target || isLauncher(*target))
        return std::nullopt;
    return QUrl::fromLocalFile(*target);
}

bool DesktopShell::open(const QString& dosPath) {
    const auto target = shellTarget(dosPath, currentDirectory());
    if (!target)
        return false;
    // The desktop's opener starts its program at once, with this process's environment.
    const WithoutSoundStreamEnvironment notOurSound;
    return QDesktopServices::openUrl(*target);
}

} // namespace ortavina
