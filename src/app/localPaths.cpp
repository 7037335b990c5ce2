/*
 * Compares and rewrites paths purely as text, without asking the disk. The other functions build
 * on isSameOrUnder.
 */
#include "app/localPaths.h"

#include <QDir>

namespace quillmer::LocalPaths {

namespace {

QString withoutTrailingSlash(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

} // namespace

bool isSameOrUnder(const QString& path, const QString& dir)
{
    const QString d = withoutTrailingSlash(dir);
    if (path == d)
        return true;
    // Below "/" the character after the prefix is no slash, so the general test would fail.
    if (d == u"/")
        return path.startsWith(u'/');
    // For "/a/b", the path "/a/b/c" passes, while "/a/bc" shares the prefix but has "c" where the
    // slash must be.
    return path.size() > d.size() && path.startsWith(d) && path.at(d.size()) == u'/';
}

std::optional<QString> rebased(const QString& path, const QString& from, const QString& to)
{
    if (!isSameOrUnder(path, from))
        return std::nullopt;
    const QString f = withoutTrailingSlash(from);
    return QString(withoutTrailingSlash(to) + path.mid(f.size()));
}

QStringList outermost(const QStringList& paths)
{
    QStringList kept;
    for (const QString& path : paths) {
        bool inside = false;
        for (const QString& other : paths) {
            // Equal strings do not count as inside each other, or both copies would be lost; the
            // contains test below keeps the first.
            if (&other != &path && other != path && isSameOrUnder(path, other)) {
                inside = true;
                break;
            }
        }
        if (!inside && !kept.contains(path))
            kept.append(path);
    }
    return kept;
}

std::optional<QString> below(const QString& root, const QString& relativePath)
{
    if (relativePath.isEmpty())
        return root;
    if (QDir::isAbsolutePath(relativePath) || relativePath.contains(QChar(u'\0')))
        return std::nullopt;
    // Cleaning comes before the check: under "/a/b", "../c" becomes "/a/c" and is refused, while
    // "x/../y" becomes "/a/b/y".
    const QString joined = QDir::cleanPath(root + u'/' + relativePath);
    if (!isSameOrUnder(joined, QDir::cleanPath(root)))
        return std::nullopt;
    return joined;
}

} // namespace quillmer::LocalPaths
