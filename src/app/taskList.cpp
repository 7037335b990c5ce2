#include "app/taskList.h"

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

bool TaskList::commit(const QUuid& id, const std::function<void(SyncTask&)>& change)
{
    for (SyncTask& task : m_tasks) {
        if (task.id != id)
            continue;
        change(task);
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
    m_store.saveTasks(m_tasks);
    if (m_observer.listChanged)
        m_observer.listChanged();
}

} // namespace quillmer
