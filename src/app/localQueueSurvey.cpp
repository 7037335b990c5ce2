/*
 * Turns a mixed list of files and directories into examined videos and the tasks they would
 * become. Each path is sorted as missing, unnamable, a single file or a directory to walk, and the
 * videos go through examine, which shares one image cache for the whole call. Afterwards the
 * unnamable counts are flattened and one task is prepared per video. Cancelling ends the gathering
 * early, but these last steps still run on what was found.
 */
#include "app/localQueueSurvey.h"

#include "app/coverPairing.h"
#include "app/videoWalk.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <map>

#include <sys/stat.h>

namespace quillmer {

namespace {

// The cover candidates of each directory met, listed once; none for one that cannot be listed.
class ImageCache {
public:
    void take(const QHash<QString, QStringList>& listed)
    {
        for (auto it = listed.begin(); it != listed.end(); ++it)
            m_images.insert(it.key(), it.value());
    }

    // The reference points into the hash, so a later insert can invalidate it; use it before
    // asking for another directory. A failed listing is stored too and not tried again.
    const std::optional<QStringList>& images(const QString& directory)
    {
        auto found = m_images.find(directory);
        if (found == m_images.end())
            found = m_images.insert(directory, CoverPairing::imageNames(directory));
        return *found;
    }

private:
    QHash<QString, std::optional<QStringList>> m_images;
};

LocalQueueSurvey::Video examine(const QString& path, ImageCache& cache)
{
    LocalQueueSurvey::Video video;
    video.path = path;
    const QFileInfo info(path);
    video.fileName = info.fileName();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        video.regularFile = S_ISREG(st.st_mode);
        video.size = qint64(st.st_size);
        video.mtime = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    }
    // Anything but a regular file, or a failed status call, returns without a cover, and
    // preparedTask tests the same flag.
    if (!video.regularFile)
        return video;
    // Resolving links gives one cache key per real directory and the form choose expects; the
    // result is empty when it cannot be resolved.
    QString directory = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (directory.isEmpty())
        directory = info.absolutePath();
    // The count is passed as 1, so generic cover names are open to each video, however many are
    // queued from its directory.
    if (const std::optional<QString> cover = CoverPairing::choose(directory, video.fileName, cache.images(directory), 1))
        video.cover = CoverFile::at(*cover);
    return video;
}

// The task a video becomes when queued anew, as far as the disk decides it.
SyncTask preparedTask(const LocalQueueSurvey::Video& video, const LocalQueueSurvey::Batch& batch)
{
    SyncTask task;
    // A blank task is returned instead of none, which keeps newTasks index for index with videos.
    if (!video.regularFile)
        return task;
    task.folderId = batch.folderId;
    task.localPath = video.path;
    task.fileName = video.fileName;
    task.sizeBytes = video.size;
    task.status = SyncTaskStatus::waiting;
    task.force = batch.force;
    task.localMtime = video.mtime;
    CoverBinding::apply(task, video.cover, std::nullopt);
    return task;
}

} // namespace

LocalQueueSurvey LocalQueueSurvey::take(const QStringList& paths, const Batch& batch, const std::atomic_bool* cancel)
{
    LocalQueueSurvey survey;
    ImageCache cache;
    std::map<QString, qsizetype> unnamable;
    for (const QString& path : paths) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        const QFileInfo info(path);
        if (!info.exists()) {
            // A replacement character suggests name bytes that could not be decoded, so the path
            // is counted under its directory instead of being reported as missing.
            if (info.fileName().contains(QChar::ReplacementCharacter)) {
                unnamable[info.path()] += 1;
                survey.unnamable.append(path);
            } else {
                survey.missing.append(path);
            }
            continue;
        }
        if (!info.isDir()) {
            if (VideoWalk::isVideoName(info.fileName()))
                survey.videos.append(examine(path, cache));
            continue;
        }
        VideoWalk::Options options;
        options.collectImages = true;
        options.cancel = cancel;
        const RecursiveVideoScan walk = VideoWalk::collect(path, options);
        // Handing over the walk's listings before its videos are examined spares listing those
        // directories again.
        cache.take(walk.imagesByDirectory);
        for (const auto& [directory, count] : walk.unnamableEntries)
            unnamable[directory] += count;
        for (const QString& video : walk.videos) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                break;
            survey.videos.append(examine(video, cache));
        }
    }
    // Directly given paths and walks add to the same map: one such path plus three from a walk of
    // the same directory gives 4. The map also puts the directories in sorted order.
    for (const auto& [directory, count] : unnamable)
        survey.unnamableEntries.append({VideoWalk::placeIn(batch.folderRoot, directory), count});
    survey.newTasks.reserve(survey.videos.size() + batch.roomForTasks);
    for (const Video& video : std::as_const(survey.videos))
        survey.newTasks.append(preparedTask(video, batch));
    return survey;
}

} // namespace quillmer
