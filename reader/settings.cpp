/*
 * Keeps the reader's font size and window rectangle as key=value lines. Reading takes at most
 * kSettingsCap bytes of a regular file and hands them to parseSettings, which starts from the
 * defaults and overwrites only what passes its checks. Writing formats the whole set and replaces
 * the file atomically. An empty home path means there is nowhere to keep anything: reading gives
 * the defaults, writing gives false.
 */
#include "reader/settings.h"

#include "platform/nativepath.h"
#include "platform/safefile.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdlib>

namespace ortavina::reader {
namespace {

constexpr qint64 kSettingsCap = 4096;
constexpr int kMaxSide = 20000;

} // namespace

QString settingsPath(const QString& homePath) {
    return homePath + QLatin1Char('/') + QLatin1String(kSettingsFileName);
}

ReaderSettings parseSettings(const QByteArray& bytes) {
    ReaderSettings s;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype eq = line.indexOf('=');
        // indexOf gives -1 without a '=' and 0 when the line begins with one: neither has a key,
        // so the line is skipped.
        if (eq <= 0)
            continue;
        const QByteArray key = line.first(eq).trimmed();
        const QByteArray value = line.sliced(eq + 1).trimmed();
        if (key == "fontSize") {
            bool ok = false;
            const int size = value.toInt(&ok);
            if (ok && size >= kMinFontSize && size <= kMaxFontSize)
                s.fontSize = size;
        } else if (key == "geometry") {
            const QList<QByteArray> parts = value.split(',');
            if (parts.size() != 4)
                continue;
            int v[4] = {};
            bool all = true;
            for (int i = 0; i < 4; ++i) {
                bool ok = false;
                v[i] = parts[i].trimmed().toInt(&ok);
                all = all && ok && std::abs(v[i]) <= kMaxSide;
            }
            // A position may be negative, a side may not be under 100: "-1200,40,800,600" is
            // taken, "0,0,50,600" leaves the geometry null.
            if (all && v[2] >= 100 && v[3] >= 100)
                s.geometry = QRect(v[0], v[1], v[2], v[3]);
        }
    }
    return s;
}

QByteArray formatSettings(const ReaderSettings& s) {
    QByteArray out = "fontSize=" + QByteArray::number(s.fontSize) + '\n';
    // A null rectangle writes no line, so it is null again when read back.
    if (!s.geometry.isNull())
        out += "geometry=" + QByteArray::number(s.geometry.x()) + ',' +
               QByteArray::number(s.geometry.y()) + ',' + QByteArray::number(s.geometry.width()) +
               ',' + QByteArray::number(s.geometry.height()) + '\n';
    return out;
}

ReaderSettings readSettings(const QString& homePath) {
    if (homePath.isEmpty())
        return {};
    QFile file;
    if (!openRegularFile(settingsPath(homePath), file))
        return {};
    return parseSettings(file.read(kSettingsCap));
}

bool writeSettings(const QString& homePath, const ReaderSettings& settings) {
    if (homePath.isEmpty())
        return false;
    return writeFileAtomically(QFile::decodeName(toNative(settingsPath(homePath))),
                               formatSettings(settings));
}

} // namespace ortavina::reader
