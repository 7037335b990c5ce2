/*
 * Resolves symbolic links by walking a path from the root, and starts the walk over after each
 * replaced link, since a target may lead anywhere. The mount table names a component's mount
 * before the component is touched, so the walk can return without asking a foreign file system.
 * Callers begin with firstMount() and hand each Step's path, mount and links back to follow()
 * until it is done.
 */
#include "platform/mountPath.h"

#include "platform/mountTable.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace quillmer::MountPath {
namespace {

constexpr int maxLinks = 40;

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
}

// Whether `prefix` is `path` or one of its parents.
bool isAtOrAbove(const QString& prefix, const QString& path)
{
    if (prefix == u"/")
        return true;
    // The separator check keeps "/mnt/a" from matching "/mnt/ab"; equality is tested first, so the
    // index stays in range.
    return path == prefix || (path.startsWith(prefix) && path[prefix.size()] == u'/');
}

QString joined(const QString& directory, const QString& name)
{
    if (directory == u"/")
        return directory + name;
    return directory + u'/' + name;
}

std::optional<QString> linkTarget(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
    // readlink() cuts a long target silently, so a full buffer counts as unreadable.
    if (n <= 0 || n >= target.size())
        return std::nullopt;
    target.truncate(n);
    return QFile::decodeName(target);
}

} // namespace

QString firstMount(const QString& path)
{
    return MountTable::mountPointOf(path);
}

Step follow(const QString& path, const QString& mount, int links)
{
    QString current = absoluteClean(path);
    for (;;) {
        // The mount its text names, and that mount's parents, are directories as they stand.
        const QString named = MountTable::mountPointOf(current);
        const QStringList parts = current.split(u'/', Qt::SkipEmptyParts);
        QString walked = QStringLiteral("/");
        bool replaced = false;
        for (qsizetype i = 0; i < parts.size() && !replaced; ++i) {
            const QString next = joined(walked, parts[i]);
            if (isAtOrAbove(next, named)) {
                walked = next;
                continue;
            }
            // This must precede lstat(), which could block on a mount that does not answer.
            const QString holder = MountTable::mountPointOf(next);
            if (holder != mount)
                return {current, holder, false, links};
            struct stat status {};
            if (::lstat(QFile::encodeName(next).constData(), &status) != 0)
                return {current, mount, true, links};
            if (S_ISLNK(status.st_mode)) {
                const std::optional<QString> target = linkTarget(next);
                if (!target || ++links > maxLinks)
                    return {current, mount, true, links};
                QString rest = QStringList(parts.mid(i + 1)).join(u'/');
                // A relative target starts at the link's directory: "/a/b" pointing to "../c" with
                // "d" left gives "/a/../c/d", cleaned to "/c/d".
                QString resolved = QDir::isAbsolutePath(*target) ? *target : joined(walked, *target);
                if (!rest.isEmpty())
                    resolved += u'/' + rest;
                current = QDir::cleanPath(resolved);
                replaced = true;
                continue;
            }
            walked = next;
        }
        // A path without links left also ends here, after its last component.
        if (!replaced) {
            // Nothing of it was looked at: it lies on the mount its text names.
            return {current, named, named == mount, links};
        }
    }
}

} // namespace quillmer::MountPath
