/*
 * Keeps two values in one section of an INI file, and leaves the file's other lines in place when
 * one of them changes. Nothing is cached: each read scans the file afresh, and each write loads
 * its lines, changes one and hands the whole text to writeFileAtomically. The public getters and
 * setters only pick the key for the private read and write, which match section and key names
 * alike, without regard to case.
 */
#include "platform/registry.h"

#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace ortavina {
namespace {
const QString kSection = QStringLiteral("[Murkel]");
const QString kHomePath = QStringLiteral("HomePath");
const QString kLastBook = QStringLiteral("LastBook");

QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 1 MiB is read. CRLF becomes LF below, so no value ends in a stray carriage return.
    QString text = QString::fromUtf8(file.read(1 << 20));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(QLatin1Char('\n'));
}
} // namespace

IniRegistry::IniRegistry(QString filePath) : filePath_(std::move(filePath)) {}

QString IniRegistry::defaultFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset; otherwise the file's place would depend on the
    // current directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/murkel.ini");
}

bool IniRegistry::open() {
    const QFileInfo info(filePath_);
    if (info.exists())
        return info.isFile() && info.isReadable();
    // Only the folder is made here; the file itself appears with the first write.
    const QString dir = info.absolutePath();
    if (!QDir().mkpath(dir))
        return false;
    const QFileInfo dirInfo(dir);
    return dirInfo.isDir() && dirInfo.isWritable();
}

std::optional<QString> IniRegistry::readHomePath() {
    return read(kHomePath);
}

bool IniRegistry::writeHomePath(const QString& path) {
    return write(kHomePath, path);
}

std::optional<QString> IniRegistry::readLastBook() {
    return read(kLastBook);
}

bool IniRegistry::writeLastBook(const QString& path) {
    return write(kLastBook, path);
}

std::optional<QString> IniRegistry::read(const QString& key) const {
    bool inSection = false;
    for (const QString& raw : readLines(filePath_)) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(kSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The name is compared trimmed, but the value is cut from the untrimmed line after its
        // first '=', so blanks around a path and any further '=' survive: "HomePath = /a=b" gives
        // " /a=b".
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return raw.mid(raw.indexOf(QLatin1Char('=')) + 1);
    }
    return std::nullopt;
}

bool IniRegistry::write(const QString& key, const QString& value) {
    // Keep whatever else the file holds; replace or add this one key.
    QStringList lines = readLines(filePath_);
    // Text ending in a newline splits into a last empty line; without this, each write would add
    // one more blank line at the end.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    bool inSection = false;
    bool written = false;
    qsizetype sectionEnd = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            if (inSection && sectionEnd < 0)
                sectionEnd = i;
            inSection = line.compare(kSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inSection && eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = key + QLatin1Char('=') + value;
            written = true;
            // Stops at the first match, the same one that read returns, so a repeated key further
            // down stays but has no effect.
            break;
        }
    }
    if (!written) {
        const bool hasSection = std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) {
            return l.trimmed().compare(kSection, Qt::CaseInsensitive) == 0;
        });
        if (!hasSection) {
            lines.append(kSection);
            lines.append(key + QLatin1Char('=') + value);
        } else if (sectionEnd >= 0) {
            // The new key goes just before the header that follows the section. With "[Murkel]",
            // "HomePath=/a", "[Other]", sectionEnd is 2 and LastBook lands between the last two;
            // appended, it would belong to [Other].
            lines.insert(sectionEnd, key + QLatin1Char('=') + value);
        } else {
            lines.append(key + QLatin1Char('=') + value);
        }
    }
    return writeFileAtomically(filePath_,
                               (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

} // namespace ortavina
