// Sync folders: adding, binding to a target, editing, removing, their health and their directory.
#include "app/appModel.h"

#include "app/folderTargetChoice.h"
#include "app/taskList.h"
#include "app/uploadLedger.h"
#include "base/clock.h"
#include "base/text.h"
#include "base/uuidSource.h"
#include "model/localStore.h"
#include "node/poolTask.h"
#include "platform/bookmark.h"

#include <QFileInfo>

namespace quillmer {

namespace {

// Keeps the folder list, the tasks and the upload ledger in step when a sync folder is added,
// bound to another target, edited or removed. The folder id ties the three together. Changes to
// the list end in saveFolders, which stores and announces them, and updateFolder is the way to
// change one folder in place. Adding examines the disk on a pool thread and touches the model only
// after that wait; health is counted afresh from the tasks at each call.
bool isDirectory(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// What adding a folder needs to know of the path the user picked.
struct PickedFolder {
    // A readable directory, links resolved.
    bool usable = false;
    // May be filled although usable is false, for example with the path of a regular file, so
    // usable has to be tested first.
    QString canonical;
    // The name as picked (a link keeps its own name).
    QString name;
};

// Asks the file system; blocking, any thread.
PickedFolder examinePicked(const QString& path)
{
    const QFileInfo picked(path);
    PickedFolder out;
    out.canonical = picked.canonicalFilePath();
    // The canonical path is empty when the item does not exist or a link leads nowhere.
    if (out.canonical.isEmpty() || !QFileInfo(out.canonical).isDir() || !QFileInfo(out.canonical).isReadable())
        return out;
    out.usable = true;
    // A path ending in a slash has no file name of its own: "/media/clips/" gives an empty one, so
    // "clips" is taken from the canonical path "/media/clips".
    out.name = picked.fileName().isEmpty() ? QFileInfo(out.canonical).fileName() : picked.fileName();
    return out;
}

} // namespace

// To be called after m_folders has been changed: the whole list goes to the store before listeners
// are told.
void AppModel::saveFolders()
{
    m_store->saveFolders(m_folders);
    emit foldersChanged();
}

// Gives the new folder's id, or nothing when the path is unusable or the model is gone. The
// parameters are taken by value because they are read again after the wait, when the caller's own
// objects may no longer exist.
QCoro::Task<std::optional<QUuid>> AppModel::addFolder(QString path, std::optional<SyncTargetInfo> target,
                                                      bool isDramaSeries, std::optional<QString> dramaSeriesTitle)
{
    std::weak_ptr<int> alive = m_alive;
    // The path is made canonical once, here: the walk, the listing, the badges and the ledger
    // then all speak of the same path even where the home directory is reached through a link.
    // Looking at it may hang on a mount that stops answering, so it is looked at off this thread.
    auto examine = [path] { return examinePicked(path); };
    const PickedFolder picked = co_await runOnPool(m_pathCheckPool.get(), examine);
    if (alive.expired())
        co_return std::nullopt;
    if (!picked.usable) {
        setErrorMessage(QStringLiteral("无法访问所选文件夹"));
        co_return std::nullopt;
    }
    SyncFolder folder;
    folder.id = m_env.uuids->next();
    folder.name = picked.name;
    folder.bookmark = Bookmark::create(picked.canonical);
    folder.pathDisplay = picked.canonical;
    folder.enabled = true;
    folder.addedAt = m_env.clock->now();
    // Without a target the folder is still added, and applyFolderTarget can bind it later.
    if (target) {
        folder.targetNodePk = target->collector_node_pk;
        folder.targetNodeId = target->node_id;
        folder.targetName = target->displayName();
        folder.targetIncomingRelPath = target->incoming_rel_path;
        folder.targetCategory = text::trimmed(target->category.value_or(QString()));
    }
    folder.isDramaSeries = isDramaSeries;
    if (isDramaSeries && dramaSeriesTitle) {
        const QString title = text::trimmed(*dramaSeriesTitle);
        if (!title.isEmpty())
            folder.dramaSeriesTitle = title;
    }
    // The folder is listed and saved before its scan is queued. The queued call holds its own
    // copy, and Qt drops it if this object is destroyed first.
    m_folders.append(folder);
    saveFolders();
    // The scan runs after this returns, like every other scan.
    QMetaObject::invokeMethod(
        this, [this, folder] { scanFolder(folder); }, Qt::QueuedConnection);
    co_return folder.id;
}

void AppModel::applyFolderTarget(const QUuid& folderId, const SyncTargetInfo& target)
{
    const SyncFolder* old = findFolder(folderId);
    const QString category = text::trimmed(target.category.value_or(QString()));
    // Compared before updateFolder overwrites the old binding. Choosing the same target again
    // still refreshes the stored name and path, but leaves ledger and tasks alone.
    const bool changed = !old || !FolderTargetChoice::bindsTo(*old, target);
    if (old) {
        updateFolder(folderId, [&](SyncFolder& f) {
            f.targetNodePk = target.collector_node_pk;
            f.targetNodeId = target.node_id;
            f.targetName = target.displayName();
            f.targetIncomingRelPath = target.incoming_rel_path;
            f.targetCategory = category;
        });
    }
    if (changed) {
        clearUploadRecords(folderId);
        // What was delivered to the old target goes again to the new one.
        m_tasks->edit([&folderId](QList<SyncTask>& tasks) {
            for (SyncTask& t : tasks) {
                if (t.folderId != folderId)
                    continue;
                const bool done = t.status == SyncTaskStatus::success || t.status == SyncTaskStatus::skipped;
                // Unfinished tasks keep their state and progress unless they came from a local
                // record: a failed task stays failed, while a skipped one is queued again.
                if (!done && !t.fromLocalRecord)
                    continue;
                // Nothing learned from the old delivery may carry over, neither progress nor
                // session nor hash. replaceCover, for one, takes a finished status together with a
                // hash as proof of delivery.
                t.status = SyncTaskStatus::waiting;
                t.receivedBytes = 0;
                t.confirmedChunks = 0;
                t.fromLocalRecord = false;
                t.force = false;
                t.paused = false;
                t.error.reset();
                t.sessionId.reset();
                t.serverStage.reset();
                t.speedBps = 0;
                t.contentHash.reset();
                // The cover went to the old target as well, so it is sent again along with the
                // video.
                if (t.hasCover()) {
                    t.includeCover = true;
                    t.coverStatus = CoverAssetStatus::pending;
                    t.coverError.reset();
                }
            }
        });
    }
    // Runs even when the binding is unchanged and no task was reset.
    kickEngine();
}

// Changes the folder in place, then saves. An unknown id does nothing: no save and no signal.
void AppModel::updateFolder(const QUuid& folderId, const std::function<void(SyncFolder&)>& mutate)
{
    for (SyncFolder& folder : m_folders) {
        if (folder.id == folderId) {
            mutate(folder);
            saveFolders();
            // Leaves at once, as a listener of the signal just emitted may have changed the list
            // this loop walks.
            return;
        }
    }
}

void AppModel::removeFolder(const SyncFolder& folder)
{
    // Copied first, because the argument may refer to an element of m_folders, which the removal
    // below would overwrite or destroy.
    const QUuid id = folder.id;
    m_folders.removeIf([&id](const SyncFolder& f) { return f.id == id; });
    saveFolders();
    m_tasks->edit(
        [&id](QList<SyncTask>& tasks) { tasks.removeIf([&id](const SyncTask& t) { return t.folderId == id; }); });
    m_ledger->edit([&id](QList<LocalUploadRecord>& records) {
        records.removeIf([&id](const LocalUploadRecord& r) { return r.folderId == id; });
    });
    emit uploadRecordsChanged();
}

// The signal goes out even when no record matched.
void AppModel::clearUploadRecords(const QUuid& folderId)
{
    m_ledger->edit([&folderId](QList<LocalUploadRecord>& records) {
        records.removeIf([&folderId](const LocalUploadRecord& r) { return r.folderId == folderId; });
    });
    emit uploadRecordsChanged();
}

FolderHealthSummary AppModel::folderHealth(const SyncFolder& folder) const
{
    FolderHealthSummary health;
    for (const SyncTask& t : m_tasks->all()) {
        if (t.folderId != folder.id)
            continue;
        ++health.total;
        // Each task falls into one of these groups, and the paused flag outranks the status: a
        // waiting task with the flag set, a hashing one and a skipped one give paused 1, uploading
        // 1, done 1 and waiting 0.
        if (t.paused || t.status == SyncTaskStatus::paused)
            ++health.paused;
        else if (t.status == SyncTaskStatus::uploading || t.status == SyncTaskStatus::hashing
                 || t.status == SyncTaskStatus::verifying || t.status == SyncTaskStatus::finalizing)
            ++health.uploading;
        else if (t.status == SyncTaskStatus::waiting)
            ++health.waiting;
        else if (t.status == SyncTaskStatus::failed)
            ++health.failed;
        else if (t.status == SyncTaskStatus::success || t.status == SyncTaskStatus::skipped)
            ++health.done;
        // Covers are counted on top of the videos, so one task can be both done and coverFailed.
        if (t.hasCover()) {
            if (t.coverStatus == CoverAssetStatus::pending || t.coverStatus == CoverAssetStatus::uploading)
                ++health.coverPending;
            else if (t.coverStatus == CoverAssetStatus::failed)
                ++health.coverFailed;
        }
        if (!health.lastActivityAt || t.updatedAt > *health.lastActivityAt)
            health.lastActivityAt = t.updatedAt;
    }
    // With no tasks to date the activity, the last scan stands in.
    if (health.total == 0)
        health.lastActivityAt = folder.lastScannedAt;
    health.accessError = folder.lastError;
    return health;
}

// Asks the file system and may block, but uses no model state, which lets createSubfolder call it
// on a pool thread. The stored path wins while it is a directory; the bookmark is asked only
// otherwise.
std::optional<QString> AppModel::resolveFolderURL(const SyncFolder& folder)
{
    const QString stored = text::trimmed(folder.pathDisplay);
    if (isDirectory(stored))
        return stored;
    const std::optional<QString> resolved = Bookmark::resolve(folder.bookmark);
    if (!resolved)
        return std::nullopt;
    // The bookmark's path is used when none was stored. If the two differ the stored one is kept,
    // so a result is no proof that the directory exists.
    if (stored.isEmpty() || *resolved == stored)
        return resolved;
    return stored;
}

} // namespace quillmer
