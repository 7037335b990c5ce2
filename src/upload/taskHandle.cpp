/*
 * Applies an upload's state changes, log lines and milestones to a task that is looked up again by
 * id when needed. No SyncTask pointer is held between calls, so a task or host that vanished
 * during an await turns a change into a no-op. The status setters all go through update, while
 * milestone also needs the session check.
 */
#include "upload/taskHandle.h"

#include "model/syncFolder.h"
#include "model/syncTask.h"
#include "upload/engineHost.h"
#include "upload/taskTextNames.h"

#include <algorithm>

namespace quillmer {

TaskHandle::TaskHandle(HostAccess host, QUuid taskId, QString sessionToken, std::optional<QList<WrittenName>> textNames)
    : m_host(std::move(host))
    , m_id(taskId)
    , m_sessionToken(std::move(sessionToken))
    , m_textNames(std::move(textNames))
{
}

// The pointer leads into the caller's list and is good only until that list changes, so look the
// task up again after an await.
const SyncTask* TaskHandle::find(const QList<SyncTask>& tasks, const QUuid& id)
{
    const auto it = std::find_if(tasks.begin(), tasks.end(), [&](const SyncTask& t) { return t.id == id; });
    return it == tasks.end() ? nullptr : &*it;
}

const SyncTask* TaskHandle::find() const
{
    EngineHost* h = host();
    return h ? find(h->tasks(), m_id) : nullptr;
}

bool TaskHandle::isPaused() const
{
    const SyncTask* task = find();
    return task && task->paused;
}

bool TaskHandle::sessionInForce() const
{
    EngineHost* h = host();
    return h && h->accessToken() == m_sessionToken;
}

void TaskHandle::update(const std::function<void(SyncTask&)>& change) const
{
    if (EngineHost* h = host())
        h->updateTask(m_id, change);
}

void TaskHandle::failed(const QString& error) const
{
    update([error](SyncTask& t) {
        t.status = SyncTaskStatus::failed;
        t.error = error;
        t.speedBps = 0;
    });
}

void TaskHandle::paused() const
{
    update([](SyncTask& t) {
        t.status = SyncTaskStatus::paused;
        t.speedBps = 0;
    });
}

void TaskHandle::skipped(qint64 sizeBytes, const std::optional<QString>& sessionId, const QString& transportName) const
{
    update([sizeBytes, sessionId, transportName](SyncTask& t) {
        t.status = SyncTaskStatus::skipped;
        t.paused = false;
        t.receivedBytes = sizeBytes;
        t.sessionId = sessionId;
        t.transportName = transportName;
        t.serverStage.reset();
        // TaskUpload::deliver deletes the old session of a forced task, so the flag is cleared
        // once the content is in place.
        t.force = false;
        t.speedBps = 0;
        t.error.reset();
    });
}

// Unlike skipped, this keeps the session id and transport name already on the task.
void TaskHandle::succeeded(qint64 sizeBytes) const
{
    update([sizeBytes](SyncTask& t) {
        t.status = SyncTaskStatus::success;
        t.paused = false;
        t.receivedBytes = sizeBytes;
        t.serverStage.reset();
        t.speedBps = 0;
        t.force = false;
        t.error.reset();
    });
}

void TaskHandle::log(const QString& stage, const QString& code, const QString& message) const
{
    if (EngineHost* h = host())
        h->appendLog(m_id, stage, code, message, linedNames());
}

std::optional<QList<WrittenName>> TaskHandle::linedNames() const
{
    const SyncTask* now = find();
    // Without stored names the host picks them itself; with the task gone, the stored ones are all
    // there is.
    if (!m_textNames || !now)
        return m_textNames;
    // What the engine reads again on the way (the name a session is opened with) is the task's
    // as it is then: the line keeps those names too.
    QList<WrittenName> names = *m_textNames;
    // host() is not null here, since find has just found the task through it on the same thread.
    const QList<SyncFolder>& folders = host()->folders();
    const auto folder = std::find_if(folders.begin(), folders.end(),
                                     [&](const SyncFolder& f) { return f.id == now->folderId; });
    for (const WrittenName& name : taskTextNames(*now, folder == folders.end() ? nullptr : &*folder)) {
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

void TaskHandle::milestone(const QString& event, const std::optional<QString>& message) const
{
    // A session in force implies a host, so the call below needs no check of its own.
    if (sessionInForce())
        host()->reportTaskMilestone(m_id, event, message);
}

} // namespace quillmer
