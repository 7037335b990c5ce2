#pragma once

#include "model/syncTask.h"

#include <QList>
#include <QUuid>

#include <functional>

namespace quillmer {

class Clock;
class LocalStore;

// The model's upload tasks, newest first, and the one way a task changes: find the first task
// with the id (none: nothing happens, nothing is saved), change it in place, stamp `updatedAt`
// after the change, save the list. Saving goes through LocalStore, which coalesces the frequent
// task saves. The owner hears of each change through the two callbacks.
//
// Only the first LocalStore::maxTasks tasks are stored. A finished task (success, skipped)
// beyond them sheds its log (TaskLog::shed) when it changes or is pushed there: the next
// TaskLog::shedLogTasks tasks keep a few lines each, the ones after them none (as after a
// restart, when a scan rebuilds them from the ledger without a log). A client that uploads for
// days holds a bounded amount of log, not a few lines more with every upload.
class TaskList {
public:
    struct Observer {
        // One task changed in place.
        std::function<void(const QUuid&)> taskChanged;
        // Tasks were added, removed or replaced as a whole.
        std::function<void()> listChanged;
    };

    TaskList(LocalStore& store, Clock& clock, QList<SyncTask> tasks, Observer observer)
        : m_store(store)
        , m_clock(clock)
        , m_tasks(std::move(tasks))
        , m_observer(std::move(observer))
    {
    }

    const QList<SyncTask>& all() const { return m_tasks; }
    const SyncTask* find(const QUuid& id) const;
    // The task of a local file: the first of this folder with exactly this path.
    const SyncTask* findFile(const QUuid& folderId, const QString& path) const;

    // The commit rule above. True when the task was there.
    bool commit(const QUuid& id, const std::function<void(SyncTask&)>& change);
    void insertFront(const SyncTask& task);
    // Removes every task with the id and saves.
    void remove(const QUuid& id);
    // Changes the list as a whole in one step (nothing stamped), saves it once and reports the
    // list changed. For operations that touch many tasks at once: scans, renames, trash.
    void edit(const std::function<void(QList<SyncTask>&)>& change);

private:
    void shedIfUnstored(qsizetype index);

    LocalStore& m_store;
    Clock& m_clock;
    QList<SyncTask> m_tasks;
    Observer m_observer;
};

} // namespace quillmer
