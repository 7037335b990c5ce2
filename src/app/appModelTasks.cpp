// Task control: the commit rule, queueing local videos, force, cancel, pause and resume, asset
// selection and cover retry.
#include "app/appModel.h"

#include "app/coverBinding.h"
#include "app/coverPairing.h"
#include "app/taskList.h"
#include "base/clock.h"
#include "base/uuidSource.h"
#include "system/maskedText.h"
#include "upload/parallelUploadEngine.h"

#include <QFileInfo>

namespace quillmer {

namespace {

// Sets the flag and the status together, because the two resume paths read different ones:
// resumeAll picks tasks by the flag, while resumeTask decides by the status.
void pause(SyncTask& task)
{
    task.paused = true;
    task.status = SyncTaskStatus::paused;
}

} // namespace

void AppModel::updateTask(const QUuid& taskId, const std::function<void(SyncTask&)>& change)
{
    commitAndRefresh(taskId, change);
}

// Every edit of a queued task in this part of the model goes through here, so the dock badge
// follows the change. The result of commit decides whether the badge is refreshed; insertions and
// removals take other routes.
void AppModel::commitAndRefresh(const QUuid& taskId, const std::function<void(SyncTask&)>& change)
{
    if (m_tasks->commit(taskId, change))
        refreshDockBadge();
}

std::optional<QString> AppModel::unnamableFileRefusal(const QString& path) const
{
    // Listed from a name that is not UTF-8: the decoded name reaches no file.
    const QFileInfo info(path);
    // A valid name may itself contain U+FFFD, so the character alone proves nothing; the name is
    // refused only if it also reaches no file.
    if (!info.fileName().contains(QChar::ReplacementCharacter) || info.exists())
        return std::nullopt;
    return QStringLiteral("无法加入队列：文件夹「") + info.path()
        + QStringLiteral("」中此文件的名称不是有效的 UTF-8 编码，无法上传，请重命名后再试");
}

// Builds a task but does not queue it: the caller clears the upload record and inserts it. On
// refusal the error message is already set, so callers simply return false.
std::optional<SyncTask> AppModel::newLocalTask(const QUuid& folderId, const QString& path, bool force)
{
    // A path that is gone or is not a plain file would only become a task that fails later, so
    // it is refused before anything changes.
    if (const std::optional<QString> refusal = unnamableFileRefusal(path)) {
        // The list carries the folder instead of the file, matching a message that names only the
        // folder.
        setErrorMessage(refusal, {asFolder(QFileInfo(path).path())});
        return std::nullopt;
    }
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        setErrorMessage(QStringLiteral("无法加入队列：") + path + QStringLiteral(" 不存在或不是普通文件"), {path});
        return std::nullopt;
    }
    SyncTask task;
    task.id = m_env.uuids->next();
    task.folderId = folderId;
    task.localPath = path;
    task.fileName = info.fileName();
    task.sizeBytes = info.size();
    task.status = SyncTaskStatus::waiting;
    task.force = force;
    task.updatedAt = m_env.clock->now();
    task.localMtime = CoverPairing::fileMtime(path);
    std::optional<CoverFile> cover;
    // With this file as the only entry in the list, choose counts one video in the folder, so a
    // general name such as cover.jpg can be paired too.
    if (const std::optional<QString> found = CoverPairing::findCover(path, {path}))
        cover = CoverFile::at(*found);
    CoverBinding::apply(task, cover, std::nullopt);
    return task;
}

// Returns true only if a new task was queued. A file that already has a task in this folder is
// turned down without a message and with its upload record untouched.
bool AppModel::enqueueLocalVideo(const QUuid& folderId, const QString& path)
{
    if (m_tasks->findFile(folderId, path))
        return false;
    const std::optional<SyncTask> task = newLocalTask(folderId, path, false);
    if (!task)
        return false;
    // The record is cleared before the task is inserted and the engine kicked, so the engine is
    // not started on this task while the old record stands.
    clearUploadRecord(path, folderId);
    m_tasks->insertFront(*task);
    kickEngine();
    return true;
}

// Unlike enqueueLocalVideo, a file that already has a task is not turned down: that task is
// restarted from the beginning and the call returns true.
bool AppModel::forceEnqueueLocalVideo(const QUuid& folderId, const QString& path)
{
    // Built even when a task already exists, since building it runs the file checks; in that case
    // the new task itself is dropped.
    const std::optional<SyncTask> task = newLocalTask(folderId, path, true);
    if (!task)
        return false;
    clearUploadRecord(path, folderId);
    if (const SyncTask* existing = m_tasks->findFile(folderId, path)) {
        // The pointer leads into the task list, which forceRetransmit edits, so a copy is passed
        // that stays valid throughout.
        forceRetransmit(SyncTask(*existing));
        return true;
    }
    m_tasks->insertFront(*task);
    appendLog(task->id, QStringLiteral("upload"), QStringLiteral("force_reupload"),
              QStringLiteral("本地文件强制重传：已清台账，重新排队"));
    kickEngine();
    return true;
}

// Puts a task back to its state before any upload. Progress, session and server stage go together,
// so no count from the old session outlives it; a pause and an earlier error are lifted too.
void AppModel::resetForRetransmit(SyncTask& t)
{
    t.paused = false;
    t.force = true;
    t.includeVideo = true;
    t.receivedBytes = 0;
    t.confirmedChunks = 0;
    t.status = SyncTaskStatus::waiting;
    t.error.reset();
    t.fromLocalRecord = false;
    t.sessionId.reset();
    t.serverStage.reset();
    t.speedBps = 0;
    // A paired cover is switched on and sent again even if it had succeeded or was deselected.
    // uploadSelectedAssets has to undo this when only the video was chosen.
    if (t.hasCover()) {
        t.includeCover = true;
        t.coverStatus = CoverAssetStatus::pending;
        t.coverError.reset();
    }
}

// The order is clear the record, reset the task, then kick the engine. The task is read again
// after the commit, so pass a copy and not a reference into the task list.
void AppModel::forceRetransmit(const SyncTask& task)
{
    clearUploadRecord(task.localPath, task.folderId);
    commitAndRefresh(task.id, resetForRetransmit);
    appendLog(task.id, QStringLiteral("upload"), QStringLiteral("force_reupload"),
              QStringLiteral("强制重传：已清台账，重新排队"));
    kickEngine();
}

void AppModel::cancelTask(const QUuid& taskId)
{
    // The stop and its reason are committed while the list still holds the task; only then is it
    // removed.
    commitAndRefresh(taskId, [](SyncTask& t) {
        pause(t);
        t.speedBps = 0;
        t.error = QStringLiteral("已取消");
    });
    m_tasks->remove(taskId);
}

void AppModel::pauseTask(const QUuid& taskId)
{
    // A finished video has nothing left to stop: a pause that reaches it is dropped (not even
    // committed), so it neither reads as paused nor goes back into the queue on a resume.
    if (const SyncTask* task = m_tasks->find(taskId); task && task->isVideoDone())
        return;
    commitAndRefresh(taskId, pause);
}

void AppModel::resumeTask(const QUuid& taskId)
{
    commitAndRefresh(taskId, [](SyncTask& t) {
        t.paused = false;
        // A failed task is queued again as well, so this also serves as a retry. In any other
        // status just the flag is cleared, and status and error stay.
        if (t.status == SyncTaskStatus::paused || t.status == SyncTaskStatus::failed) {
            t.status = SyncTaskStatus::waiting;
            t.error.reset();
        }
    });
    kickEngine();
}

void AppModel::pauseAll()
{
    // The loop works on its own copy of the list, because each commit inside it edits the
    // original.
    const QList<SyncTask> snapshot = m_tasks->all();
    for (const SyncTask& task : snapshot) {
        // Finished and failed tasks are passed over. They do not get the paused flag here, so a
        // later resumeAll does not put them back in the queue.
        if (task.status == SyncTaskStatus::uploading || task.status == SyncTaskStatus::waiting
            || task.status == SyncTaskStatus::hashing)
            commitAndRefresh(task.id, pause);
    }
}

void AppModel::resumeAll()
{
    const QList<SyncTask> snapshot = m_tasks->all();
    for (const SyncTask& task : snapshot) {
        // Picks by flag, not by status: a task that failed without being paused stays failed.
        if (!task.paused)
            continue;
        commitAndRefresh(task.id, [](SyncTask& t) {
            t.paused = false;
            t.status = SyncTaskStatus::waiting;
        });
    }
    // One kick after the loop is enough, as all the tasks are waiting by then.
    kickEngine();
}

void AppModel::setAssetSelection(const QUuid& taskId, std::optional<bool> video, std::optional<bool> cover)
{
    // An empty optional leaves that choice as it was. Only the choice is stored;
    // uploadSelectedAssets acts on it.
    commitAndRefresh(taskId, [video, cover](SyncTask& t) {
        if (video)
            t.includeVideo = *video;
        if (cover)
            t.includeCover = *cover;
    });
}

void AppModel::selectAllAssets(const QUuid& taskId, bool selected)
{
    commitAndRefresh(taskId, [selected](SyncTask& t) {
        t.includeVideo = selected;
        if (t.hasCover())
            t.includeCover = selected;
    });
}

// Takes one of three ways: nothing chosen gives a message, a finished video chosen again starts a
// full retransmit, and anything else adjusts the task in place and kicks the engine.
void AppModel::uploadSelectedAssets(const QUuid& taskId)
{
    const SyncTask* found = m_tasks->find(taskId);
    if (!found)
        return;
    const SyncTask task = *found;
    const bool videoChosen = task.includeVideo;
    // A leftover includeCover on a task without a cover does not count as a choice.
    const bool coverChosen = task.hasCover() && task.includeCover;
    if (!videoChosen && !coverChosen) {
        setErrorMessage(QStringLiteral("请至少勾选一个文件"));
        return;
    }
    if (videoChosen && task.isVideoDone()) {
        forceRetransmit(task);
        // The retransmit has just switched the cover on and made it pending, so a deselected cover
        // must be taken out again afterwards.
        if (!coverChosen) {
            commitAndRefresh(taskId, [](SyncTask& t) {
                if (t.hasCover()) {
                    t.coverStatus = CoverAssetStatus::skipped;
                    t.includeCover = false;
                }
            });
        }
        return;
    }
    commitAndRefresh(taskId, [videoChosen, coverChosen](SyncTask& t) {
        t.paused = false;
        t.error.reset();
        if (t.hasCover()) {
            // A chosen cover that is uploading or already up keeps its status at this point, so
            // sending the video does not restart it; a failed or skipped one becomes pending.
            if (!coverChosen)
                t.coverStatus = CoverAssetStatus::skipped;
            else if (t.coverStatus == CoverAssetStatus::none || t.coverStatus == CoverAssetStatus::failed
                     || t.coverStatus == CoverAssetStatus::skipped)
                t.coverStatus = CoverAssetStatus::pending;
        }
        if (videoChosen) {
            t.status = SyncTaskStatus::waiting;
            t.fromLocalRecord = false;
        } else if (t.isVideoDone()) {
            // Only the cover was chosen and its video is up, so it becomes pending whatever its
            // status: a cover at success is sent once more.
            t.coverStatus = CoverAssetStatus::pending;
        } else {
            t.error = QStringLiteral("需先上传视频才能传封面");
        }
    });
    kickEngine();
}

// Works from any cover status and leaves the video's status alone; the choice is switched on too,
// so a cover deselected earlier takes part again.
void AppModel::retryCover(const SyncTask& task)
{
    if (!task.hasCover())
        return;
    commitAndRefresh(task.id, [](SyncTask& t) {
        t.coverStatus = CoverAssetStatus::pending;
        t.coverError.reset();
        t.paused = false;
        t.includeCover = true;
    });
    kickEngine();
}

} // namespace quillmer
