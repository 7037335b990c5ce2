// The task log, milestone reports and the upload ledger.
#include "app/appModel.h"

#include "api/macSyncAPI.h"
#include "app/milestoneReport.h"
#include "app/taskList.h"
#include "app/taskLog.h"
#include "app/uploadLedger.h"
#include "base/clock.h"
#include "base/text.h"
#include "base/uuidSource.h"
#include "model/deviceIdentity.h"
#include "upload/taskTextNames.h"

namespace quillmer {

// Writes to a task's log, reports its milestones and keeps the ledger of finished uploads, mostly
// by looking the task up by id in m_tasks and passing it to a helper class. A client line gets a
// fresh id and the current time in appendLog, then appendLogEntry settles its names and commits
// it. Server events are merged into a copy first, and only the resulting log is committed. An id
// with no task is dropped early in appendLog, mergeServerEvents, reportTaskMilestone and
// recordUploadSuccess.
void AppModel::appendLog(const QUuid& taskId, const std::optional<QString>& stage, const QString& code,
                         const QString& message, const std::optional<QList<WrittenName>>& names)
{
    if (!m_tasks->find(taskId))
        return;
    TaskLogEntry entry;
    entry.id = m_env.uuids->next();
    entry.ts = m_env.clock->now();
    entry.source = TaskLogSource::client;
    entry.stage = stage;
    entry.code = code;
    entry.message = message;
    entry.names = names;
    appendLogEntry(taskId, entry);
}

void AppModel::appendLogEntry(const QUuid& taskId, const TaskLogEntry& entry)
{
    // A message that does not say what it names may hold any of the task's names as they are
    // now (a failure text names the file it failed on): the line keeps them.
    m_tasks->commit(taskId, [this, &entry](SyncTask& t) {
        TaskLogEntry kept = entry;
        // An empty list counts as given and stays empty; only nullopt is filled from the task.
        if (!kept.names)
            kept.names = textNamesOf(t);
        TaskLog::append(t, kept);
    });
}

QList<WrittenName> AppModel::textNamesOf(const SyncTask& task) const
{
    return taskTextNames(task, findFolder(task.folderId));
}

void AppModel::mergeServerEvents(const QUuid& taskId, const QList<NodeSessionEvent>& events)
{
    if (events.isEmpty())
        return;
    const SyncTask* found = m_tasks->find(taskId);
    if (!found)
        return;
    // The node's texts may echo what the session sent and name the task's files: its rows keep
    // the task's names as the client's rows beside them do.
    SyncTask merged = *found;
    // The merge works on the copy, so a false result leaves the stored task without a commit.
    if (!TaskLog::mergeServerEvents(merged, events, *m_env.uuids, textNamesOf(merged)))
        return;
    // Copies back the log alone, so the commit replaces no other field of the task.
    m_tasks->commit(taskId, [&merged](SyncTask& t) { t.logs = merged.logs; });
}

void AppModel::clearTaskLogs(const QUuid& taskId)
{
    m_tasks->commit(taskId, [](SyncTask& t) { t.logs.clear(); });
}

QString AppModel::formattedTaskLogText(const SyncTask& task)
{
    return TaskLog::formattedText(task);
}

MilestoneDisplay AppModel::milestoneDisplay(const SyncTask& task, const SyncFolder* folder)
{
    return MilestoneReport::display(task, folder);
}

void AppModel::reportTaskMilestone(const QUuid& taskId, const QString& event, const std::optional<QString>& message)
{
    const std::optional<QString> token = accessToken();
    if (!token)
        return;
    const SyncTask* task = m_tasks->find(taskId);
    if (!task)
        return;
    const SyncFolder* folder = findFolder(task->folderId);
    QString category;
    // The folder's category wins whenever it is set, even to an empty string: with "a" on the
    // folder and "b" in the effective profile, "a" is sent. With neither, the category stays
    // empty.
    if (folder && folder->targetCategory)
        category = *folder->targetCategory;
    else if (const std::optional<SyncProfile> effective = effectiveProfile(folder);
             effective && effective->upload.category)
        category = *effective->upload.category;
    const QString deviceId = DeviceIdentity::id(*m_env.defaults, *m_preferenceFiles, *m_env.uuids);
    const QJsonObject body = MilestoneReport::body(*task, folder, event, message, text::trimmed(category), deviceId);
    MilestoneReport::send(*m_api, *token, deviceId, body);
}

// The folder scan's LedgerIndex is meant to give this same answer through look-ups, so a change to
// the matching rule has to be made in both.
std::optional<LocalUploadRecord> AppModel::matchingUploadRecord(const QUuid& folderId, const QString& path, qint64 size,
                                                                std::optional<double> mtime) const
{
    return m_ledger->matching(folderId, path, size, mtime);
}

void AppModel::recordUploadSuccess(const QUuid& taskId)
{
    const SyncTask* task = m_tasks->find(taskId);
    // A missing or empty content hash means no ledger record, no signal and no flag on the task.
    if (!task || !task->contentHash || task->contentHash->isEmpty())
        return;
    const SyncFolder* folder = findFolder(task->folderId);
    m_ledger->put(UploadLedger::recordFor(*task, folder, effectiveProfile(folder), m_profile, m_env.clock->now()));
    emit uploadRecordsChanged();
    // Set after the record is in the ledger; slots called directly by the signal above run before
    // this flag changes.
    commitAndRefresh(taskId, [](SyncTask& t) { t.fromLocalRecord = true; });
}

// The signal goes out whether or not a record was removed, and the task's fromLocalRecord flag is
// not touched here.
void AppModel::clearUploadRecord(const QString& path, const std::optional<QUuid>& folderId)
{
    m_ledger->clear(path, folderId);
    emit uploadRecordsChanged();
}

} // namespace quillmer
