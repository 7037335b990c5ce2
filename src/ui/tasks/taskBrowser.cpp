/*
 * Narrows a task list by folder, search text and status, one pass over the tasks, and sorts only
 * what is left.
 */
#include "ui/tasks/taskBrowser.h"

#include "base/text.h"

namespace quillmer::TaskBrowser {

bool matchesSearch(const SyncTask& task, const QString& q)
{
    auto has = [&q](const QString& field) { return field.contains(q, Qt::CaseInsensitive); };
    return has(task.fileName) || has(task.localPath) || (task.coverFileName && has(*task.coverFileName))
        || (task.error && has(*task.error));
}

QList<SyncTask> filter(const QList<SyncTask>& tasks, const std::optional<QUuid>& folderId, const QString& search,
                       TaskStatusFilter status, TaskSortKey sort)
{
    const QString query = text::trimmed(search);
    QList<SyncTask> kept;
    for (const SyncTask& task : tasks) {
        if (folderId && task.folderId != *folderId)
            continue;
        // The emptiness test comes first because every string contains the empty string; a search
        // of only spaces trims to empty and drops no task.
        if (!query.isEmpty() && !matchesSearch(task, query))
            continue;
        if (!matches(status, task))
            continue;
        kept.append(task);
    }
    return sorted(sort, std::move(kept));
}

} // namespace quillmer::TaskBrowser
