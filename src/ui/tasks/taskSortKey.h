#pragma once

#include "model/syncTask.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// The orders of the task workspace's sort picker, in picker order.
enum class TaskSortKey { updatedDesc, updatedAsc, nameAsc, nameDesc, sizeDesc, sizeAsc, progressDesc, status };

QString rawValue(TaskSortKey key);
// The key named exactly (case-sensitively) by `raw`, or none.
std::optional<TaskSortKey> taskSortKeyFromRaw(QStringView raw);
const QList<TaskSortKey>& allTaskSortKeys();
// The picker's label: "最近更新", ...
QString label(TaskSortKey key);

// Received over size, at most 1; 0 for a task of size 0.
double taskProgress(const SyncTask& task);
// 0 failed, 10 running, 20 waiting, 30 finished, 40 paused (the flag or the status).
int taskStatusRank(const SyncTask& task);
// Whether `a` strictly comes before `b` in the key's order.
bool sortsBefore(TaskSortKey key, const SyncTask& a, const SyncTask& b);
// A stable sort: tasks that tie keep their order.
QList<SyncTask> sorted(TaskSortKey key, QList<SyncTask> tasks);

} // namespace quillmer
