#pragma once

#include "model/syncTask.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// The tabs of the task workspace, in tab order. The cases overlap: a task still uploading under a
// pause request is active and paused, a running video whose cover failed is active and failed, and
// a finished video whose cover failed is failed, done and coverIssue. A finished video is never
// paused, whatever a pause flag that came too late says.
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
