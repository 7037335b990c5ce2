/*
 * Plays the model for the upload engine out of public fields: getters hand back what a test put
 * there, and calls that would reach the app only leave a record. Each method the engine can call
 * adds to `calls`, directly or through another one, while the lookups for tests at the end do not,
 * so a test may inspect state without moving the count. Task changes and log lines find their task
 * by id and are applied before `afterUpdate` or `afterLog` runs.
 */
#include "inMemoryHost.h"

#include <QDateTime>

namespace quillmer::test {

InMemoryHost::InMemoryHost() = default;

std::optional<QString> InMemoryHost::accessToken() const
{
    ++calls;
    return token;
}

const QList<SyncTask>& InMemoryHost::tasks() const
{
    ++calls;
    return taskList;
}

const QList<SyncFolder>& InMemoryHost::folders() const
{
    ++calls;
    return folderList;
}

// A null folder gives no profile even when one is set; any other folder gets the single `profile`.
std::optional<SyncProfile> InMemoryHost::effectiveProfile(const SyncFolder* folder) const
{
    ++calls;
    return folder ? profile : std::nullopt;
}

qint64 InMemoryHost::effectiveSpeedLimitBps() const
{
    ++calls;
    return speedLimit;
}

int InMemoryHost::effectiveMaxConcurrency() const
{
    ++calls;
    return maxConcurrency;
}

MacSyncAPI& InMemoryHost::api()
{
    ++calls;
    return *controlPlane;
}

void InMemoryHost::refreshDockBadge()
{
    ++calls;
    ++badgeRefreshes;
}

void InMemoryHost::notifyUploadFinishedIfNeeded(const QUuid& taskId)
{
    ++calls;
    notified.append(taskId);
}

// An unknown id is counted in `calls` but leaves `updates` alone and runs no hook.
void InMemoryHost::updateTask(const QUuid& taskId, const std::function<void(SyncTask&)>& change)
{
    ++calls;
    for (SyncTask& t : taskList) {
        if (t.id != taskId)
            continue;
        change(t);
        // Set after `change`, so a time the callback wrote itself does not last.
        t.updatedAt = QDateTime::currentDateTimeUtc();
        ++updates;
        if (afterUpdate)
            afterUpdate(*this, taskId);
        // Leave at once: the hook may have added or removed tasks, which can make `t` and the
        // loop's iterators dangle.
        return;
    }
}

void InMemoryHost::appendLog(const QUuid& taskId, const std::optional<QString>& stage, const QString& code,
                             const QString& message, const std::optional<QList<WrittenName>>& names)
{
    TaskLogEntry entry;
    entry.id = QUuid::createUuid();
    entry.ts = QDateTime::currentDateTimeUtc();
    entry.stage = stage;
    entry.code = code;
    entry.message = message;
    entry.names = names;
    appendLogEntry(taskId, entry);
}

void InMemoryHost::appendLogEntry(const QUuid& taskId, const TaskLogEntry& entry)
{
    ++calls;
    for (SyncTask& t : taskList) {
        if (t.id == taskId) {
            t.logs.append(entry);
            // Keeps the newest 400: the 401st line pushes out the first.
            if (t.logs.size() > 400)
                t.logs.remove(0, t.logs.size() - 400);
            if (afterLog)
                afterLog(*this, taskId, entry);
            return;
        }
    }
}

void InMemoryHost::mergeServerEvents(const QUuid&, const QList<NodeSessionEvent>& events)
{
    ++calls;
    mergedEvents += events;
}

void InMemoryHost::reportTaskMilestone(const QUuid& taskId, const QString& event, const std::optional<QString>& message)
{
    ++calls;
    milestones.append(Milestone{taskId, event, message});
}

QCoro::Task<> InMemoryHost::uploadPairedCoverDuringSync(QUuid taskId, std::shared_ptr<NodeInboxAPI>,
                                                        std::optional<QString>)
{
    ++calls;
    coverUploads.append(taskId);
    const QUuid id = taskId;
    // Goes through updateTask, so one cover upload adds two to `calls` and also runs
    // `afterUpdate`.
    updateTask(id, [](SyncTask& t) { t.coverStatus = CoverAssetStatus::success; });
    co_return;
}

QCoro::Task<> InMemoryHost::finishAfterVideoUpload(QUuid taskId, std::shared_ptr<NodeInboxAPI>, std::optional<QString>)
{
    ++calls;
    finishedVideos.append(taskId);
    co_return;
}

// The pointer leads into `taskList` and holds only until that list changes; null for an unknown
// id.
const SyncTask* InMemoryHost::task(const QUuid& id) const
{
    for (const SyncTask& t : taskList) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

QStringList InMemoryHost::logCodes(const QUuid& id) const
{
    QStringList codes;
    if (const SyncTask* t = task(id)) {
        for (const TaskLogEntry& entry : t->logs) {
            // A line without a stage gives "/code".
            if (entry.code != QStringLiteral("http_call"))
                codes.append(entry.stage.value_or(QString()) + u'/' + entry.code);
        }
    }
    return codes;
}

QStringList InMemoryHost::milestoneEvents(const QUuid& id) const
{
    QStringList events;
    for (const Milestone& m : milestones) {
        if (m.taskId == id)
            events.append(m.event);
    }
    return events;
}

} // namespace quillmer::test
