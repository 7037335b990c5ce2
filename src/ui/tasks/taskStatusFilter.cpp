#include "ui/tasks/taskStatusFilter.h"

namespace quillmer {
namespace {

struct FilterName {
    TaskStatusFilter filter;
    const char* raw;
    const char* label;
};

constexpr FilterName kNames[] = {
    {TaskStatusFilter::all, "all", "全部"},
    {TaskStatusFilter::active, "active", "进行中"},
    {TaskStatusFilter::waiting, "waiting", "等待"},
    {TaskStatusFilter::paused, "paused", "暂停"},
    {TaskStatusFilter::failed, "failed", "失败"},
    {TaskStatusFilter::done, "done", "完成"},
    {TaskStatusFilter::coverIssue, "coverIssue", "封面异常"},
};

bool isFinished(SyncTaskStatus s)
{
    return s == SyncTaskStatus::success || s == SyncTaskStatus::skipped;
}

} // namespace

QString rawValue(TaskStatusFilter filter)
{
    return QString::fromLatin1(kNames[int(filter)].raw);
}

std::optional<TaskStatusFilter> taskStatusFilterFromRaw(QStringView raw)
{
    for (const FilterName& n : kNames) {
        if (raw == QLatin1String(n.raw))
            return n.filter;
    }
    return std::nullopt;
}

const QList<TaskStatusFilter>& allTaskStatusFilters()
{
    static const QList<TaskStatusFilter> all = [] {
        QList<TaskStatusFilter> list;
        for (const FilterName& n : kNames)
            list.append(n.filter);
        return list;
    }();
    return all;
}

QString label(TaskStatusFilter filter)
{
    return QString::fromUtf8(kNames[int(filter)].label);
}

TaskStatusFilter statusTab(const SyncTask& task)
{
    // A video the node holds is done, even under a pause flag that came too late to stop it.
    if (isFinished(task.status))
        return TaskStatusFilter::done;
    if (task.paused || task.status == SyncTaskStatus::paused)
        return TaskStatusFilter::paused;
    switch (task.status) {
    case SyncTaskStatus::uploading:
    case SyncTaskStatus::hashing:
    case SyncTaskStatus::verifying:
    case SyncTaskStatus::finalizing:
        return TaskStatusFilter::active;
    case SyncTaskStatus::waiting:
        return TaskStatusFilter::waiting;
    case SyncTaskStatus::failed:
        return TaskStatusFilter::failed;
    case SyncTaskStatus::success:
    case SyncTaskStatus::skipped:
    case SyncTaskStatus::paused:
        break;
    }
    return TaskStatusFilter::done;
}

bool matches(TaskStatusFilter filter, const SyncTask& task)
{
    switch (filter) {
    case TaskStatusFilter::all:
        return true;
    case TaskStatusFilter::coverIssue:
        return task.coverLocalPath && !task.coverLocalPath->isEmpty()
            && (task.coverStatus == CoverAssetStatus::failed || task.coverStatus == CoverAssetStatus::pending)
            && isFinished(task.status);
    case TaskStatusFilter::active:
    case TaskStatusFilter::waiting:
    case TaskStatusFilter::paused:
    case TaskStatusFilter::failed:
    case TaskStatusFilter::done:
        break;
    }
    return statusTab(task) == filter;
}

} // namespace quillmer
