#include "app/videoWalk.h"

#include "app/coverPairing.h"
#include "base/naturalOrder.h"
#include "platform/directoryListing.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quillmer::VideoWalk {

namespace {

QString lowerSuffix(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString joined(const QString& directory, const QString& name)
{
    if (directory == u"/")
        return directory + name;
    return directory + u'/' + name;
}

} // namespace

const QSet<QString>& videoExts()
{
    static const QSet<QString> exts = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                       QStringLiteral("mkv"), QStringLiteral("avi"), QStringLiteral("ts")};
    return exts;
}

bool isVideoName(const QString& name)
{
    return videoExts().contains(lowerSuffix(name));
}

const QSet<QString>& skipDirectoryNames()
{
    static const QSet<QString> names = {
        QStringLiteral(".git"),         QStringLiteral(".svn"),     QStringLiteral(".hg"),
        QStringLiteral(".Trash"),       QStringLiteral("__MACOSX"), QStringLiteral("node_modules"),
        QStringLiteral(".DerivedData"), QStringLiteral(".build"),   QStringLiteral("Pods")};
    return names;
}

QString placeIn(const QString& root, const QString& directory)
{
    QString resolved = QFileInfo(root).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = root;
    if (directory == resolved)
        return QFileInfo(resolved).fileName();
    return QDir(resolved).relativeFilePath(directory);
}

RecursiveVideoScan collect(const QString& root, const Options& options)
{
    RecursiveVideoScan result;
    QString start = QFileInfo(root).canonicalFilePath();
    if (start.isEmpty())
        return result;
    QStringList pending{start};
    QSet<QString> visited;
    while (!pending.isEmpty()) {
        if (options.cancel && options.cancel->load(std::memory_order_relaxed))
            break;
        const QString directory = pending.takeLast();
        if (visited.contains(directory))
            continue;
        visited.insert(directory);
        const std::optional<QList<DirectoryListing::Entry>> entries = DirectoryListing::read(directory);
        if (!entries)
            continue;
        QStringList images;
        qsizetype unnamable = 0;
        for (const DirectoryListing::Entry& entry : *entries) {
            if (entry.name.startsWith(u'.'))
                continue;
            if (!entry.nameKeepsBytes) {
                if (entry.kind == DirectoryListing::Entry::Kind::directory
                    || (entry.kind == DirectoryListing::Entry::Kind::file && isVideoName(entry.name)))
                    ++unnamable;
                continue;
            }
            if (entry.kind == DirectoryListing::Entry::Kind::directory) {
                if (skipDirectoryNames().contains(entry.name))
                    continue;
                ++result.directoryCount;
                pending.append(joined(directory, entry.name));
                continue;
            }
            if (entry.kind != DirectoryListing::Entry::Kind::file)
                continue;
            const QString ext = lowerSuffix(entry.name);
            if (videoExts().contains(ext)) {
                const QString path = joined(directory, entry.name);
                if (!entry.symbolicLink) {
                    result.videos.append(path);
                } else {
                    const QString target = QFileInfo(path).canonicalFilePath();
                    if (!target.isEmpty())
                        result.videos.append(target);
                }
            } else if (options.collectImages && CoverPairing::imageExts().contains(ext)) {
                images.append(entry.name);
            }
        }
        if (options.collectImages)
            result.imagesByDirectory.insert(directory, images);
        if (unnamable > 0)
            result.unnamableEntries.append({directory, unnamable});
    }
    NaturalOrder().sort(result.videos);
    std::sort(result.unnamableEntries.begin(), result.unnamableEntries.end());
    return result;
}

} // namespace quillmer::VideoWalk
