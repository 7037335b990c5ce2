/*
 * Turns a task list into the short texts of a status item and keeps no state between calls.
 * Predicates classify one task at a time, and movingSpeed adds up the tasks that isMoving accepts.
 * Both text builders use these two, so the title and the menu line agree on what is moving and how
 * fast.
 */
#include "shell/statusSummary.h"

#include <cmath>
#include <limits>

namespace quillmer::StatusSummary {

namespace {

bool isRunningStatus(SyncTaskStatus status)
{
    return status == SyncTaskStatus::uploading || status == SyncTaskStatus::hashing
        || status == SyncTaskStatus::verifying || status == SyncTaskStatus::finalizing;
}

const QString separator = QStringLiteral(" · ");

} // namespace

bool isMoving(const SyncTask& task)
{
    return !task.paused && isRunningStatus(task.status);
}

bool isPausable(const SyncTask& task)
{
    // Verifying and finalizing are left out although isMoving accepts them, so a task can be
    // moving and still not be pausable.
    return !task.paused
        && (task.status == SyncTaskStatus::uploading || task.status == SyncTaskStatus::hashing
            || task.status == SyncTaskStatus::waiting);
}

bool isResumable(const SyncTask& task)
{
    return task.paused;
}

qint64 movingSpeed(const QList<SyncTask>& tasks)
{
    double total = 0;
    for (const SyncTask& task : tasks) {
        // Not a number or infinite is no measurement, as the window title's badge counts it.
        if (isMoving(task) && task.speedBps > 0 && std::isfinite(task.speedBps))
            total += task.speedBps;
    }
    // 2^63 is the first double beyond qint64; anything at or above it (infinity included) is
    // held at the largest count.
    constexpr double limit = 9223372036854775808.0;
    // Finite speeds can still add up to infinity, as two of 1e308 do; converting that to qint64
    // would be undefined.
    if (!(total < limit))
        return std::numeric_limits<qint64>::max();
    // The fraction is cut off: a total of 0.6 becomes 0, which the callers show as "…".
    return qint64(total);
}

QString buttonTitle(const QList<SyncTask>& tasks)
{
    bool anyMoving = false;
    for (const SyncTask& task : tasks)
        anyMoving = anyMoving || isMoving(task);
    if (!anyMoving)
        return {};
    const qint64 speed = movingSpeed(tasks);
    if (speed > 0)
        return u' ' + SyncTask::compactBytes(speed) + QStringLiteral("/s");
    return QStringLiteral(" …");
}

QString summaryLine(bool signedIn, const QList<SyncTask>& tasks, int folderCount)
{
    if (!signedIn)
        return QStringLiteral("quillmer · 未登录");
    // These counts need not add up to the list's size: a task paused while uploading enters none
    // of them.
    int moving = 0, waiting = 0, failed = 0, done = 0;
    for (const SyncTask& task : tasks) {
        if (isMoving(task))
            ++moving;
        if (task.status == SyncTaskStatus::waiting && !task.paused)
            ++waiting;
        if (task.status == SyncTaskStatus::failed)
            ++failed;
        if (task.status == SyncTaskStatus::success || task.status == SyncTaskStatus::skipped)
            ++done;
    }
    // The first match wins: with 1 moving, 3 waiting and 2 failed, only the moving count and rate
    // appear. Failures show once nothing moves or waits.
    if (moving > 0) {
        const qint64 speed = movingSpeed(tasks);
        const QString rate = speed > 0 ? SyncTask::compactBytes(speed) + QStringLiteral("/s") : QStringLiteral("…");
        return QStringLiteral("上传中 ") + QString::number(moving) + separator + rate;
    }
    if (waiting > 0)
        return QStringLiteral("排队 ") + QString::number(waiting) + separator + QStringLiteral("完成 ")
            + QString::number(done);
    if (failed > 0)
        return QStringLiteral("失败 ") + QString::number(failed) + separator + QStringLiteral("完成 ")
            + QString::number(done);
    return QStringLiteral("空闲 · 任务 ") + QString::number(tasks.size()) + QStringLiteral(" · 文件夹 ")
        + QString::number(folderCount);
}

} // namespace quillmer::StatusSummary
