/*
 * Names the sort orders of the task list and puts tasks in them. One table ties each key to its
 * raw name and its label, and the look-ups in both directions and the key list read from it.
 * sorted hands sortsBefore to a stable sort, and sortsBefore compares a field directly or goes
 * through the collator, taskProgress or taskStatusRank.
 */
#include "ui/tasks/taskSortKey.h"

#include <QCollator>

#include <algorithm>

namespace quillmer {
namespace {

struct KeyName {
    TaskSortKey key;
    const char* raw;
    const char* label;
};

// rawValue and label use the enum value as the index, so the rows must stand in enum order:
// nameAsc is 2 and has to be the third row. The same order is handed out by allTaskSortKeys.
constexpr KeyName kNames[] = {
    {TaskSortKey::updatedDesc, "updatedDesc", "最近更新"},    {TaskSortKey::updatedAsc, "updatedAsc", "最早更新"},
    {TaskSortKey::nameAsc, "nameAsc", "文件名 A→Z"},          {TaskSortKey::nameDesc, "nameDesc", "文件名 Z→A"},
    {TaskSortKey::sizeDesc, "sizeDesc", "体积大→小"},         {TaskSortKey::sizeAsc, "sizeAsc", "体积小→大"},
    {TaskSortKey::progressDesc, "progressDesc", "进度高→低"}, {TaskSortKey::status, "status", "按状态"},
};

// The user's locale, letter case ignored; one per thread since QCollator is not thread-safe.
const QCollator& nameCollator()
{
    // Built on a thread's first use and then kept, so a sort does not set up a collator for each
    // comparison.
    thread_local const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

} // namespace

QString rawValue(TaskSortKey key)
{
    return QString::fromLatin1(kNames[int(key)].raw);
}

std::optional<TaskSortKey> taskSortKeyFromRaw(QStringView raw)
{
    for (const KeyName& n : kNames) {
        if (raw == QLatin1String(n.raw))
            return n.key;
    }
    return std::nullopt;
}

const QList<TaskSortKey>& allTaskSortKeys()
{
    // Built once on the first call; the returned reference stays valid from then on.
    static const QList<TaskSortKey> all = [] {
        QList<TaskSortKey> list;
        for (const KeyName& n : kNames)
            list.append(n.key);
        return list;
    }();
    return all;
}

QString label(TaskSortKey key)
{
    // The labels hold Chinese text and arrows, so they are read as UTF-8, while the raw names are
    // plain Latin-1.
    return QString::fromUtf8(kNames[int(key)].label);
}

double taskProgress(const SyncTask& task)
{
    // Also covers a negative size and keeps the division away from zero. Beyond that, 50 of 200
    // bytes gives 0.25, and 150 of 100 is cut to 1.
    if (task.sizeBytes < 1)
        return 0;
    return std::min(double(task.receivedBytes) / double(task.sizeBytes), 1.0);
}

int taskStatusRank(const SyncTask& task)
{
    // The flag is tested before the status, so a failed task under a pause flag ranks 40 and not
    // 0.
    if (task.paused)
        return 40;
    switch (task.status) {
    case SyncTaskStatus::failed:
        return 0;
    case SyncTaskStatus::hashing:
    case SyncTaskStatus::uploading:
    case SyncTaskStatus::verifying:
    case SyncTaskStatus::finalizing:
        return 10;
    case SyncTaskStatus::waiting:
        return 20;
    case SyncTaskStatus::success:
    case SyncTaskStatus::skipped:
        return 30;
    case SyncTaskStatus::paused:
        return 40;
    }
    // Reached only by a value outside the enum, which then sorts last with the paused tasks.
    return 40;
}

// Ties give false in both directions, which std::stable_sort requires of its comparison. The
// descending orders therefore swap the operands or use a strict greater-than; negating the
// ascending test would make equal tasks each come before the other.
bool sortsBefore(TaskSortKey key, const SyncTask& a, const SyncTask& b)
{
    switch (key) {
    case TaskSortKey::updatedDesc:
        return a.updatedAt > b.updatedAt;
    case TaskSortKey::updatedAsc:
        return a.updatedAt < b.updatedAt;
    case TaskSortKey::nameAsc:
        return nameCollator().compare(a.fileName, b.fileName) < 0;
    case TaskSortKey::nameDesc:
        return nameCollator().compare(b.fileName, a.fileName) < 0;
    case TaskSortKey::sizeDesc:
        return a.sizeBytes > b.sizeBytes;
    case TaskSortKey::sizeAsc:
        return a.sizeBytes < b.sizeBytes;
    case TaskSortKey::progressDesc:
        return taskProgress(a) > taskProgress(b);
    case TaskSortKey::status:
        return taskStatusRank(a) < taskStatusRank(b);
    }
    return false;
}

// Sorts its own copy of the list, so the caller's list keeps its order.
QList<SyncTask> sorted(TaskSortKey key, QList<SyncTask> tasks)
{
    std::stable_sort(tasks.begin(), tasks.end(),
                     [key](const SyncTask& a, const SyncTask& b) { return sortsBefore(key, a, b); });
    return tasks;
}

} // namespace quillmer
