/*
 * Remembers which local files were uploaded or skipped, so a later lookup can recognise a file by
 * folder, path, size and modification time. A record is made from a task by recordFor, stored by
 * put and found again by matching or findFile. The record list is shared by all of these, and each
 * change to it is followed by a save.
 */
#include "app/uploadLedger.h"

#include "model/localStore.h"

#include <cmath>

namespace quillmer {

QString UploadLedger::ledgerId(const QUuid& folderId, const QString& path, qint64 size, std::optional<double> mtime)
{
    // Fractions are cut off, so 1700.2 and 1700.9 share an id; a missing or non-finite time counts
    // as 0.
    const qint64 seconds = mtime && std::isfinite(*mtime) ? qint64(std::trunc(*mtime)) : 0;
    return folderId.toString(QUuid::WithoutBraces).toLower() + u'|' + path + u'|' + QString::number(size) + u'|'
        + QString::number(seconds);
}

std::optional<LocalUploadRecord> UploadLedger::matching(const QUuid& folderId, const QString& path, qint64 size,
                                                        std::optional<double> mtime) const
{
    const QString id = ledgerId(folderId, path, size, mtime);
    for (const LocalUploadRecord& record : m_records) {
        if (record.id == id)
            return record;
    }
    // Catches records whose id differs because a time is missing on one side: one stored without a
    // time ends in "|0", while a lookup at 1700.9 ends in "|1700". Two known times must agree
    // exactly here, fractions included.
    for (const LocalUploadRecord& record : m_records) {
        if (record.folderId != folderId || record.localPath != path || record.sizeBytes != size)
            continue;
        if (record.mtime && mtime && *record.mtime != *mtime)
            continue;
        return record;
    }
    return std::nullopt;
}

// Copies the task's facts and settles the target from folder and profiles. The order of preference
// differs by field: the node id comes from the effective profile first, then the folder, then the
// current profile, while the other target fields prefer the folder and never use the current
// profile.
LocalUploadRecord UploadLedger::recordFor(const SyncTask& task, const SyncFolder* folder,
                                          const std::optional<SyncProfile>& effective,
                                          const std::optional<SyncProfile>& current, const QDateTime& now)
{
    const UploadTarget* target = effective ? &effective->upload : nullptr;
    LocalUploadRecord r;
    r.id = ledgerId(task.folderId, task.localPath, task.sizeBytes, task.localMtime);
    r.contentHash = task.contentHash.value_or(QString());
    r.localPath = task.localPath;
    r.fileName = task.fileName;
    r.sizeBytes = task.sizeBytes;
    r.mtime = task.localMtime;
    r.coverLocalPath = task.coverLocalPath;
    r.coverFileName = task.coverFileName;
    r.coverSizeBytes = task.coverSizeBytes;
    // Stays unset when the task has no cover, which keeps "no cover" apart from "cover not
    // uploaded".
    if (task.coverLocalPath && !task.coverLocalPath->isEmpty() && task.coverStatus != CoverAssetStatus::none)
        r.coverUploaded = task.coverStatus == CoverAssetStatus::success;
    // Every status but skipped is recorded as success, so the caller decides when a task is ready
    // for the ledger.
    r.status = task.status == SyncTaskStatus::skipped ? QStringLiteral("skipped") : QStringLiteral("success");
    r.uploadedAt = now;
    if (target && target->node_id)
        r.nodeId = target->node_id;
    else if (folder && folder->targetNodeId)
        r.nodeId = folder->targetNodeId;
    else if (current)
        r.nodeId = current->upload.node_id;
    r.folderId = task.folderId;
    r.targetNodePk = folder && folder->targetNodePk ? folder->targetNodePk
                                                    : (target ? target->collector_node_pk : std::nullopt);
    if (folder && folder->targetIncomingRelPath)
        r.targetIncomingRelPath = folder->targetIncomingRelPath;
    else if (target)
        r.targetIncomingRelPath = target->incoming_rel_path;
    r.targetCategory = folder && folder->targetCategory ? folder->targetCategory
                                                        : (target ? target->category : std::nullopt);
    r.transportName = task.transportName;
    r.assetId = task.assetId;
    r.assetNo = task.assetNo;
    r.publishStatus = task.publishStatus;
    r.kind = task.kind;
    r.seriesId = task.seriesId;
    r.seriesNo = task.seriesNo;
    r.seriesTitle = task.seriesTitle;
    r.episodeNo = task.episodeNo;
    r.distributeConsumers = task.distributeConsumers;
    r.distributeSummary = task.distributeSummary;
    r.resolvedAt = task.resolvedAt;
    return r;
}

void UploadLedger::put(const LocalUploadRecord& record)
{
    // Matching on folder and path as well removes the record of an earlier version of the file,
    // whose size or time gave it another id. The new record goes to the front, where the
    // first-match searches meet it first.
    m_records.removeIf([&](const LocalUploadRecord& r) {
        return r.id == record.id || (r.folderId == record.folderId && r.localPath == record.localPath);
    });
    m_records.prepend(record);
    m_store.saveUploadRecords(m_records);
}

// Edits the first record with the id in place; an unknown id returns false and saves nothing.
bool UploadLedger::change(const QString& id, const std::function<void(LocalUploadRecord&)>& change)
{
    for (LocalUploadRecord& record : m_records) {
        if (record.id == id) {
            change(record);
            m_store.saveUploadRecords(m_records);
            return true;
        }
    }
    return false;
}

// The pointer leads into the ledger's own list, so it must not be kept across a call that changes
// the records.
const LocalUploadRecord* UploadLedger::findFile(const QUuid& folderId, const QString& path) const
{
    for (const LocalUploadRecord& record : m_records) {
        if (record.folderId == folderId && record.localPath == path)
            return &record;
    }
    return nullptr;
}

// The folder must match too: passing no folder does not clear the path in every folder.
void UploadLedger::clear(const QString& path, const std::optional<QUuid>& folderId)
{
    m_records.removeIf([&](const LocalUploadRecord& r) { return r.folderId == folderId && r.localPath == path; });
    m_store.saveUploadRecordsInBackground(m_records);
}

// The callback gets the whole list and nothing is checked afterwards, so it must itself keep to
// one record per file, as put does.
void UploadLedger::edit(const std::function<void(QList<LocalUploadRecord>&)>& change)
{
    change(m_records);
    m_store.saveUploadRecordsInBackground(m_records);
}

} // namespace quillmer
