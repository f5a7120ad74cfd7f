#include "platform/bookfile.h"

#include "platform/nativepath.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace ortavina {
namespace {

// The path resolved on disk: links followed, no "." or "..". Empty when it does not exist.
QByteArray resolved(const QString& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(
        ::realpath(absoluteNative(path).constData(), nullptr), &std::free);
    return real ? QByteArray(real.get()) : QByteArray();
}

} // namespace

std::optional<QByteArray> readBookFile(const QString& path, qint64 cap) {
    QFile file;
    if (path.isEmpty() || !openRegularFile(path, file))
        return std::nullopt;
    // The buffer follows the file, not the cap: a small picture under a 16 MiB cap does not
    // cost 16 MiB. A file that grew meanwhile, or tells no size, is read on up to the cap.
    const qint64 told = file.size();
    QByteArray bytes = file.read(std::clamp<qint64>(told + 1, 0, cap));
    while (bytes.size() > told && bytes.size() < cap && file.error() == QFileDevice::NoError) {
        const QByteArray more = file.read(std::min<qint64>(cap - bytes.size(), 64 << 10));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool isInsideFolder(const QString& path, const QString& folder) {
    const QByteArray file = resolved(path);
    QByteArray root = resolved(folder);
    if (file.isEmpty() || root.isEmpty())
        return false;
    if (!root.endsWith('/'))
        root += '/';
    return file.startsWith(root);
}

} // namespace ortavina
