#include "app/taskList.h"

#include "app/taskLog.h"
#include "base/clock.h"
#include "model/localStore.h"

namespace quillmer {

const SyncTask* TaskList::find(const QUuid& id) const
{
    for (const SyncTask& task : m_tasks) {
        if (task.id == id)
            return &task;
    }
    return nullptr;
}

const SyncTask* TaskList::findFile(const QUuid& folderId, const QString& path) const
{
    for (const SyncTask& task : m_tasks) {
        if (task.folderId == folderId && task.localPath == path)
            return &task;
    }
    return nullptr;
}

namespace {

// Where the tasks that keep no log begin.
constexpr qsizetype shedLogsEnd = LocalStore::maxTasks + TaskLog::shedLogTasks;

// Finished for good: nothing more is uploaded for it unless the user asks again.
bool finished(const SyncTask& task)
{
    return task.status == SyncTaskStatus::success || task.status == SyncTaskStatus::skipped;
}

} // namespace

void TaskList::shedIfUnstored(qsizetype index)
{
    if (index < LocalStore::maxTasks || index >= m_tasks.size() || !finished(std::as_const(m_tasks)[index]))
        return;
    TaskLog::shed(m_tasks[index], index < shedLogsEnd ? TaskLog::keptWhenShed : 0);
}

bool TaskList::commit(const QUuid& id, const std::function<void(SyncTask&)>& change)
{
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        SyncTask& task = m_tasks[i];
        if (task.id != id)
            continue;
        change(task);
        shedIfUnstored(i);
        task.updatedAt = m_clock.now();
        m_store.saveTasks(m_tasks);
        if (m_observer.taskChanged)
            m_observer.taskChanged(id);
        return true;
    }
    return false;
}

void TaskList::insertFront(const SyncTask& task)
{
    m_tasks.prepend(task);
    // The one task the new one pushed out of the stored part of the list, and the one it pushed
    // past the tasks that keep a shed log.
    shedIfUnstored(LocalStore::maxTasks);
    shedIfUnstored(shedLogsEnd);
    m_store.saveTasks(m_tasks);
    if (m_observer.listChanged)
        m_observer.listChanged();
}

void TaskList::remove(const QUuid& id)
{
    m_tasks.removeIf([&](const SyncTask& task) { return task.id == id; });
    m_store.saveTasks(m_tasks);
    if (m_observer.listChanged)
        m_observer.listChanged();
}

void TaskList::edit(const std::function<void(QList<SyncTask>&)>& change)
{
    change(m_tasks);
    for (qsizetype i = LocalStore::maxTasks; i < m_tasks.size(); ++i)
        shedIfUnstored(i);
    m_store.saveTasks(m_tasks);
    if (m_observer.listChanged)
        m_observer.listChanged();
}

} // namespace quillmer
