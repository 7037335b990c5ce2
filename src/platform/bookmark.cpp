/*
 * Turns an absolute path into file-system bytes and back, testing for read access only on the way
 * back.
 */
#include "platform/bookmark.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace quillmer::Bookmark {

QByteArray create(const QString& absolutePath)
{
    if (!QDir::isAbsolutePath(absolutePath))
        return {};
    return QFile::encodeName(QDir::cleanPath(absolutePath));
}

std::optional<QString> resolve(const QByteArray& bookmark)
{
    // access() stops at a NUL, so it would test a shorter path than decodeName() returns.
    if (bookmark.isEmpty() || bookmark.contains('\0') || !bookmark.startsWith('/'))
        return std::nullopt;
    if (::access(bookmark.constData(), R_OK) != 0)
        return std::nullopt;
    return QFile::decodeName(bookmark);
}

} // namespace quillmer::Bookmark
