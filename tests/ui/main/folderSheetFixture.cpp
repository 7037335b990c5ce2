/*
 * Prepares both sides of a folder sheet test: the targets the control plane answers with, and the
 * folders, tasks and records stored before the model is made. The builders form a chain: a target
 * goes into folderBoundTo, that folder into finishedTask and that task into recordOf, each taking
 * over ids and paths from the one before. What they build is stored only when it is passed to
 * start().
 */
#include "folderSheetFixture.h"

#include "model/localStore.h"

#include <QDir>

namespace quillmer::test {

SyncTargetInfo makeTarget(qint64 node, const QString& name, const std::optional<QString>& path,
                          const std::optional<QString>& category)
{
    SyncTargetInfo t;
    t.collector_node_pk = node;
    t.node_id = QStringLiteral("node-%1").arg(node);
    t.name = name;
    t.status = true;
    t.online = true;
    t.storage_path = QStringLiteral("/srv/media");
    t.incoming_rel_path = path;
    t.category = category;
    t.inbox_enabled = true;
    return t;
}

FolderSheetFixture::FolderSheetFixture() = default;

void FolderSheetFixture::serve(const QList<SyncTargetInfo>& targets)
{
    // Replaces the whole list, so an empty one leaves the account without targets.
    app.account.profile.targets = targets;
    app.plane->addAccount(app.account);
}

AppModel& FolderSheetFixture::start(const QList<SyncFolder>& folders, const QList<SyncTask>& tasks,
                                    const QList<LocalUploadRecord>& records)
{
    app.storeSignedInState();
    {
        LocalStore store(app.defaults());
        store.saveFolders(folders);
        store.saveTasks(tasks);
        store.saveUploadRecords(records);
    }
    return app.makeModel();
}

SyncFolder FolderSheetFixture::folderBoundTo(const QString& name, const std::optional<SyncTargetInfo>& target)
{
    SyncFolder f;
    f.id = QUuid::createUuid();
    f.name = name;
    f.pathDisplay = app.dir.filePath(name);
    // A name with slashes gives nested folders; mkpath creates the missing parents too.
    QDir().mkpath(f.pathDisplay);
    // Without a target the folder stays unbound, its target fields left at their defaults.
    if (target) {
        f.targetNodePk = target->collector_node_pk;
        f.targetNodeId = target->node_id;
        f.targetName = target->displayName();
        f.targetIncomingRelPath = target->incoming_rel_path;
        f.targetCategory = target->category;
    }
    return f;
}

SyncTask FolderSheetFixture::finishedTask(const SyncFolder& folder, const QString& fileName)
{
    SyncTask t;
    t.id = QUuid::createUuid();
    t.folderId = folder.id;
    t.fileName = fileName;
    t.localPath = folder.pathDisplay + u'/' + fileName;
    t.status = SyncTaskStatus::success;
    t.sizeBytes = 100;
    t.receivedBytes = 100;
    t.contentHash = QStringLiteral("ab12");
    t.updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return t;
}

LocalUploadRecord FolderSheetFixture::recordOf(const SyncTask& task)
{
    LocalUploadRecord r;
    r.id = QUuid::createUuid().toString();
    r.folderId = task.folderId;
    r.localPath = task.localPath;
    // A task without a hash gives a record with an empty one.
    r.contentHash = task.contentHash.value_or(QString());
    r.fileName = task.fileName;
    r.sizeBytes = task.sizeBytes;
    r.status = QStringLiteral("success");
    r.uploadedAt = task.updatedAt;
    return r;
}

} // namespace quillmer::test
