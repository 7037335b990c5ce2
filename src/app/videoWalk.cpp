#include "app/videoWalk.h"

#include "app/coverPairing.h"
#include "base/naturalOrder.h"
#include "platform/directoryListing.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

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

// What the listing of one directory gives the walk.
struct Listed {
    bool listed = false;
    // Sub-directories to enter, as paths.
    QStringList subdirectories;
    QStringList videos;
    QStringList images;
    qsizetype unnamable = 0;
};

Listed listDirectory(const QString& directory, bool collectImages)
{
    Listed out;
    const std::optional<QList<DirectoryListing::Entry>> entries = DirectoryListing::read(directory);
    if (!entries)
        return out;
    out.listed = true;
    for (const DirectoryListing::Entry& entry : *entries) {
        if (entry.name.startsWith(u'.'))
            continue;
        if (!entry.nameKeepsBytes) {
            if (entry.kind == DirectoryListing::Entry::Kind::directory
                || (entry.kind == DirectoryListing::Entry::Kind::file && isVideoName(entry.name)))
                ++out.unnamable;
            continue;
        }
        if (entry.kind == DirectoryListing::Entry::Kind::directory) {
            if (!skipDirectoryNames().contains(entry.name))
                out.subdirectories.append(joined(directory, entry.name));
            continue;
        }
        if (entry.kind != DirectoryListing::Entry::Kind::file)
            continue;
        const QString ext = lowerSuffix(entry.name);
        if (videoExts().contains(ext)) {
            const QString path = joined(directory, entry.name);
            if (!entry.symbolicLink) {
                out.videos.append(path);
            } else {
                const QString target = QFileInfo(path).canonicalFilePath();
                if (!target.isEmpty())
                    out.videos.append(target);
            }
        } else if (collectImages && CoverPairing::imageExts().contains(ext)) {
            out.images.append(entry.name);
        }
    }
    return out;
}

// Sorts paths in natural order (NaturalOrder), with the sort keys, most of the work, made in
// stretches side by side, one collator per stretch. Paths whose keys are equal (names that differ
// only in case) keep code-unit order, so the order does not depend on the order of the listings.
void sortNaturally(QStringList& paths, QThreadPool* helpers)
{
    constexpr qsizetype kPathsPerStretch = 1024;
    struct Stretch {
        qsizetype from = 0;
        qsizetype to = 0;
        std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    };
    std::vector<Stretch> stretches;
    for (qsizetype from = 0; from < paths.size(); from += kPathsPerStretch)
        stretches.push_back({from, std::min(paths.size(), from + kPathsPerStretch), {}});
    // Read-only while the helpers make the keys.
    const QStringList& unsorted = paths;
    const auto makeKeys = [&unsorted](Stretch& stretch) {
        const NaturalOrder order;
        stretch.keys.reserve(size_t(stretch.to - stretch.from));
        for (qsizetype i = stretch.from; i < stretch.to; ++i)
            stretch.keys.emplace_back(order.sortKey(unsorted[i]), i);
    };
    QtConcurrent::blockingMap(helpers, stretches, makeKeys);
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keyed;
    keyed.reserve(size_t(paths.size()));
    for (Stretch& stretch : stretches)
        std::move(stretch.keys.begin(), stretch.keys.end(), std::back_inserter(keyed));
    std::sort(keyed.begin(), keyed.end(), [&unsorted](const auto& a, const auto& b) {
        const int byKey = a.first.compare(b.first);
        return byKey != 0 ? byKey < 0 : unsorted[a.second] < unsorted[b.second];
    });
    QStringList sorted;
    sorted.reserve(paths.size());
    for (const auto& entry : keyed)
        sorted.append(unsorted[entry.second]);
    paths = std::move(sorted);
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
    // Directories are listed a level at a time, the level's directories side by side: on a
    // large tree most of the time is the listing calls themselves, and on a network mount their
    // round trips. What each listing gives is merged in the level's order; the videos are sorted
    // at the end and the rest is counted or keyed, so the result does not depend on which helper
    // listed what first.
    QThreadPool ownHelpers;
    QThreadPool* helpers = options.helpers;
    if (!helpers) {
        ownHelpers.setMaxThreadCount(kWalkHelperThreads);
        helpers = &ownHelpers;
    }
    const auto cancelled = [&options] { return options.cancel && options.cancel->load(std::memory_order_relaxed); };
    QStringList level{start};
    QSet<QString> visited;
    while (!level.isEmpty() && !cancelled()) {
        QStringList fresh;
        for (const QString& directory : std::as_const(level)) {
            if (!visited.contains(directory)) {
                visited.insert(directory);
                fresh.append(directory);
            }
        }
        const auto listOne = [&options, &cancelled](const QString& directory) {
            return cancelled() ? Listed{} : listDirectory(directory, options.collectImages);
        };
        const QList<Listed> listed = QtConcurrent::blockingMapped<QList<Listed>>(helpers, fresh, listOne);
        level.clear();
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const Listed& one = listed[i];
            if (!one.listed)
                continue;
            result.directoryCount += one.subdirectories.size();
            level.append(one.subdirectories);
            result.videos.append(one.videos);
            if (options.collectImages)
                result.imagesByDirectory.insert(fresh[i], one.images);
            if (one.unnamable > 0)
                result.unnamableEntries.append({fresh[i], one.unnamable});
        }
    }
    sortNaturally(result.videos, helpers);
    std::sort(result.unnamableEntries.begin(), result.unnamableEntries.end());
    return result;
}

} // namespace quillmer::VideoWalk
