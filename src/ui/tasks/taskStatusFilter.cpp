/*
 * Names the filter tabs and decides which tasks each one shows. A table holds the raw name and the
 * label of each filter and serves the look-ups and the tab list. matches tests one task against
 * one filter using only the task's own fields, so a task can be counted under several tabs.
 */
#include "ui/tasks/taskStatusFilter.h"

namespace quillmer {
namespace {

struct FilterName {
    TaskStatusFilter filter;
    const char* raw;
    const char* label;
};

// Indexed by the enum value in rawValue and label, and copied in order into the tab list, so a new
// filter needs its row at the same position as in the enum.
constexpr FilterName kNames[] = {
    {TaskStatusFilter::all, "all", "全部"},
    {TaskStatusFilter::active, "active", "进行中"},
    {TaskStatusFilter::waiting, "waiting", "等待"},
    {TaskStatusFilter::paused, "paused", "暂停"},
    {TaskStatusFilter::failed, "failed", "失败"},
    {TaskStatusFilter::done, "done", "完成"},
    {TaskStatusFilter::coverIssue, "coverIssue", "封面异常"},
};

// A skipped upload counts as finished just like a successful one.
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
    // Compares whole names, so an empty or unknown text falls through to no filter.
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

// Each case stands alone, with no order of precedence between the tabs.
bool matches(TaskStatusFilter filter, const SyncTask& task)
{
    switch (filter) {
    case TaskStatusFilter::all:
        return true;
    case TaskStatusFilter::active:
        return task.status == SyncTaskStatus::uploading || task.status == SyncTaskStatus::hashing
            || task.status == SyncTaskStatus::verifying || task.status == SyncTaskStatus::finalizing;
    case TaskStatusFilter::waiting:
        // Unlike the active filter this one heeds the pause flag: a waiting task with the flag set
        // moves to the paused tab.
        return task.status == SyncTaskStatus::waiting && !task.paused;
    case TaskStatusFilter::paused:
        // A video the node holds is done, even under a pause flag that came too late to stop it.
        return (task.paused && !isFinished(task.status)) || task.status == SyncTaskStatus::paused;
    case TaskStatusFilter::failed:
        // A failed cover is enough, whatever the state of the video.
        return task.status == SyncTaskStatus::failed || task.coverStatus == CoverAssetStatus::failed;
    case TaskStatusFilter::done:
        return isFinished(task.status);
    case TaskStatusFilter::coverIssue:
        // Needs a local cover, and a finished video, since a pending cover is no issue while the
        // video is still on its way. A successful video with a pending cover is listed here and
        // under done, but not under failed.
        return task.coverLocalPath && !task.coverLocalPath->isEmpty()
            && (task.coverStatus == CoverAssetStatus::failed || task.coverStatus == CoverAssetStatus::pending)
            && isFinished(task.status);
    }
    return false;
}

} // namespace quillmer
