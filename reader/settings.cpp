/*
 * Keeps the reader's few settings as key=value lines and works out where its window first opens.
 * readSettings passes a bounded read to parseSettings, and writeSettings stores what
 * formatSettings builds; both get the file's path from settingsPath. parsePlayerPlace turns the
 * player's text into the bounds and frame that firstPlace needs. The functions share no state, and
 * unusable input ends in defaults or no value.
 */
#include "reader/settings.h"

#include "platform/nativepath.h"
#include "platform/safefile.h"

#include <QFile>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace ortavina::reader {
namespace {

// At most this many bytes of the file are read and parsed.
constexpr qint64 kSettingsCap = 4096;
// Limits x and y as well as the sides, in both directions, since a window's corner may be
// negative.
constexpr int kMaxSide = 20000;

} // namespace

QString settingsPath(const QString& homePath) {
    return homePath + QLatin1Char('/') + QLatin1String(kSettingsFileName);
}

// Lines are taken in order, so a repeated key's last valid value wins; an invalid one leaves the
// earlier value standing.
ReaderSettings parseSettings(const QByteArray& bytes) {
    ReaderSettings s;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype eq = line.indexOf('=');
        // Skips lines with no "=" and those with nothing before it.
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
            // One bad number drops the whole geometry: "-50,20,800,600" is taken, "0,0,99,600" is
            // not.
            bool all = true;
            for (int i = 0; i < 4; ++i) {
                bool ok = false;
                v[i] = parts[i].trimmed().toInt(&ok);
                all = all && ok && std::abs(v[i]) <= kMaxSide;
            }
            if (all && v[2] >= 100 && v[3] >= 100)
                s.geometry = QRect(v[0], v[1], v[2], v[3]);
        }
    }
    return s;
}

QByteArray formatSettings(const ReaderSettings& s) {
    QByteArray out = "fontSize=" + QByteArray::number(s.fontSize) + '\n';
    // A null rectangle is left out, so reading the file back gives the null default again.
    if (!s.geometry.isNull())
        out += "geometry=" + QByteArray::number(s.geometry.x()) + ',' +
               QByteArray::number(s.geometry.y()) + ',' + QByteArray::number(s.geometry.width()) +
               ',' + QByteArray::number(s.geometry.height()) + '\n';
    return out;
}

ReaderSettings readSettings(const QString& homePath) {
    // With an empty folder the path would become "/reader.conf", at the file system's root.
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

// The first two numbers may be negative, for a place left of or above the origin; sizes and frame
// widths may not.
std::optional<PlayerPlace> parsePlayerPlace(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 8)
        return std::nullopt;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        // Bounds beyond any screen, or a frame wider than a window's, are no place.
        if (!ok || v[i] < (i < 2 ? -100000 : 0) || v[i] > 100000 || (i >= 4 && v[i] > 1000))
            return std::nullopt;
    }
    if (v[2] == 0 || v[3] == 0)
        return std::nullopt;
    return PlayerPlace{QRect(v[0], v[1], v[2], v[3]), QMargins(v[4], v[5], v[6], v[7])};
}

// Sizes are compared with the frame included. With a free area of 1920x1080 at 0,0, a player of
// 600x400 at 100,50, no frame and 800x1000 wanted, the right strip starts at 700 and holds it
// whole, giving 800x1000 at 700,50.
QRect firstPlace(const QRect& available, const PlayerPlace& player, const QSize& wanted) {
    const QMargins& f = player.frame;
    const QSize outerWanted = wanted.grownBy(f);
    const QRect a = available;
    const QRect b = player.bounds.intersected(a);
    struct Side {
        QRect strip;
        bool horizontal; // beside the player to the right or left, else below or above
        bool after;      // to the right or below
    };
    std::vector<Side> sides;
    if (b.isEmpty()) {
        sides.push_back({a, true, true});
    } else {
        // QRect's right() and bottom() are the last pixel inside, hence the steps of one. A player
        // touching an edge leaves an empty strip there, skipped below.
        sides = {{QRect(QPoint(b.right() + 1, a.top()), a.bottomRight()), true, true},
                 {QRect(a.topLeft(), QPoint(b.left() - 1, a.bottom())), true, false},
                 {QRect(QPoint(a.left(), b.bottom() + 1), a.bottomRight()), false, true},
                 {QRect(a.topLeft(), QPoint(a.right(), b.top() - 1)), false, false}};
    }
    // A text is read down a column: of two sides that hold the same share of the window, the
    // taller one is better.
    const auto score = [&](const QSize& size) {
        // For 800x1000 wanted, 400x1000 scores 0.5 and 800x500 only 0.25.
        const double height = double(size.height()) / outerWanted.height();
        return double(size.width()) / outerWanted.width() * height * height;
    };
    const Side* best = nullptr;
    QSize bestSize;
    for (const Side& side : sides) {
        if (side.strip.isEmpty())
            continue;
        const QSize size = outerWanted.boundedTo(side.strip.size());
        if (size.width() < kMinimumBesideWidth || size.height() < kMinimumBesideHeight)
            continue;
        // Strictly greater, so a tie keeps the earlier side: right, left, below, above.
        if (!best || score(size) > score(bestSize)) {
            best = &side;
            bestSize = size;
        }
    }
    QRect outer;
    if (!best) {
        // No side has room enough: the free area whole, over the player, centred.
        const QSize size = outerWanted.boundedTo(a.size());
        outer = QRect(QPoint(a.x() + (a.width() - size.width()) / 2,
                             a.y() + (a.height() - size.height()) / 2),
                      size);
    } else {
        const QRect& s = best->strip;
        outer.setSize(bestSize);
        // Next to the player, level with its top (or left) edge as far as the side allows.
        if (best->horizontal) {
            outer.moveLeft(best->after ? s.left() : s.right() + 1 - bestSize.width());
            // boundedTo kept the size within the strip, so the upper limit is never under the
            // lower, as std::clamp requires.
            outer.moveTop(std::clamp(b.top(), s.top(), s.bottom() + 1 - bestSize.height()));
        } else {
            outer.moveTop(best->after ? s.top() : s.bottom() + 1 - bestSize.height());
            outer.moveLeft(std::clamp(b.left(), s.left(), s.right() + 1 - bestSize.width()));
        }
    }
    // Back from the outer rectangle to the client area.
    return outer.marginsRemoved(f);
}

} // namespace ortavina::reader
