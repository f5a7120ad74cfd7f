#include "platform/bookfile.h"

#include "platform/nativepath.h"

#include <QFile>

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
    QByteArray bytes = file.read(cap);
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
