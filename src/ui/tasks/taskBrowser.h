#pragma once

#include "ui/tasks/taskSortKey.h"
#include "ui/tasks/taskStatusFilter.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace quillmer {

// What the task workspace shows of the model's task list.
namespace TaskBrowser {

// Whether the task contains the (already trimmed, non-empty) search text in its file name,
// path, cover name or error, ignoring case.
bool matchesSearch(const SyncTask& task, const QString& trimmedQuery);

// Folder (none: every folder), then the search text (trimmed; blank filters nothing), then the
// status tab, each keeping the model's order; then the sort order.
QList<SyncTask> filter(const QList<SyncTask>& tasks, const std::optional<QUuid>& folderId, const QString& search,
                       TaskStatusFilter status, TaskSortKey sort);

} // namespace TaskBrowser
} // namespace quillmer
