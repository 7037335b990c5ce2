#pragma once

#include "model/syncTask.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// The tabs of the task workspace, in tab order. Every task is in "all" and in exactly one status
// tab (active, waiting, paused, failed, done), so their counts add up to the total; "coverIssue"
// gathers finished videos whose cover is still to go or failed, whatever else they are in.
enum class TaskStatusFilter { all, active, waiting, paused, failed, done, coverIssue };

QString rawValue(TaskStatusFilter filter);
// The filter named exactly (case-sensitively) by `raw`, or none.
std::optional<TaskStatusFilter> taskStatusFilterFromRaw(QStringView raw);
// Every case in tab order.
const QList<TaskStatusFilter>& allTaskStatusFilters();
// The tab's label: "全部", "进行中", ...
QString label(TaskStatusFilter filter);
// The one status tab of a task, by its video: done once the node holds it (a pause flag that
// came too late does not count), else paused (the flag or the status), active, waiting, failed.
TaskStatusFilter statusTab(const SyncTask& task);
bool matches(TaskStatusFilter filter, const SyncTask& task);

} // namespace quillmer
