#pragma once

#include "model/syncTask.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// The status tabs of the task workspace, in tab order. The cases overlap: a paused task that is
// still uploading is both active and paused.
enum class TaskStatusFilter { all, active, waiting, paused, failed, done, coverIssue };

QString rawValue(TaskStatusFilter filter);
// The filter named exactly (case-sensitively) by `raw`, or none.
std::optional<TaskStatusFilter> taskStatusFilterFromRaw(QStringView raw);
// Every case in tab order.
const QList<TaskStatusFilter>& allTaskStatusFilters();
// The tab's label: "全部", "进行中", ...
QString label(TaskStatusFilter filter);
bool matches(TaskStatusFilter filter, const SyncTask& task);

} // namespace quillmer
