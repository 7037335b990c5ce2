#include "app/folderSurvey.h"

#include "app/coverPairing.h"
#include "app/videoWalk.h"

#include <QHash>

namespace quillmer {

namespace {

// The directory part of a resolved path.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

FolderSurvey FolderSurvey::take(const QString& root, const QUuid& folderId, qsizetype roomForTasks,
                                const std::atomic_bool* cancel)
{
    VideoWalk::Options options;
    options.collectImages = true;
    options.cancel = cancel;
    RecursiveVideoScan walk = VideoWalk::collect(root, options);

    // Videos per directory decide whether a generic cover name may serve one of them.
    QHash<QString, qsizetype> videosPerDirectory;
    for (const QString& path : walk.videos)
        ++videosPerDirectory[parentOf(path)];

    FolderSurvey survey;
    survey.directoryCount = walk.directoryCount;
    for (const auto& [directory, count] : walk.unnamableEntries)
        survey.unnamableEntries.append({VideoWalk::placeIn(root, directory), count});
    survey.videos.reserve(walk.videos.size());
    survey.newTasks.reserve(walk.videos.size() + roomForTasks);
    for (const QString& path : walk.videos) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        Video video;
        video.path = path;
        video.repeated = !survey.videos.isEmpty() && survey.videos.last().path == path;
        const QString directory = parentOf(path);
        video.fileName = path.mid(directory.size() == 1 ? 1 : directory.size() + 1);
        const CoverPairing::FileFacts facts = CoverPairing::fileFacts(path);
        video.size = facts.size;
        video.mtime = facts.mtime;
        // A video reached through a link may live in a directory the walk never listed.
        auto images = walk.imagesByDirectory.constFind(directory);
        if (images == walk.imagesByDirectory.constEnd()) {
            const std::optional<QStringList> listed = CoverPairing::imageNames(directory);
            if (listed)
                images = walk.imagesByDirectory.insert(directory, *listed);
        }
        const std::optional<QStringList> candidates = images != walk.imagesByDirectory.constEnd()
            ? std::optional<QStringList>(*images)
            : std::nullopt;
        if (const std::optional<QString> cover = CoverPairing::choose(directory, video.fileName, candidates,
                                                                      videosPerDirectory.value(directory)))
            video.cover = CoverFile::at(*cover);
        SyncTask task;
        task.folderId = folderId;
        task.localPath = video.path;
        task.fileName = video.fileName;
        task.sizeBytes = video.size;
        task.status = SyncTaskStatus::waiting;
        task.localMtime = video.mtime;
        CoverBinding::apply(task, video.cover, std::nullopt);
        survey.newTasks.append(std::move(task));
        survey.videos.append(std::move(video));
    }
    return survey;
}

} // namespace quillmer
