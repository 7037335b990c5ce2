// Queueing the videos of a browser selection in one batch, and trashing a selection: the disk is
// read on the action thread, the model changes in one step on the GUI thread.
#include "app/appModel.h"

#include "app/coverBinding.h"
#include "app/localPaths.h"
#include "app/localQueueSurvey.h"
#include "app/taskList.h"
#include "app/taskLog.h"
#include "app/uploadLedger.h"
#include "base/clock.h"
#include "base/uuidSource.h"
#include "node/poolTask.h"
#include "system/maskedText.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace quillmer {

namespace {

// What moving a selection to the Trash did: the paths that went, in order, and the path that
// stopped it with the system's reason.
struct TrashOutcome {
    QStringList trashed;
    std::optional<QString> failedPath;
    QString reason;
};

TrashOutcome moveToTrash(const QStringList& paths)
{
    TrashOutcome outcome;
    for (const QString& path : paths) {
        QFile item(path);
        if (!item.moveToTrash()) {
            outcome.failedPath = path;
            outcome.reason = item.errorString();
            break;
        }
        outcome.trashed.append(path);
    }
    return outcome;
}

// The trashed paths as the tasks and records are matched against them: without trailing "/".
QSet<QString> rootsOf(const QStringList& paths)
{
    QSet<QString> roots;
    for (QString path : paths) {
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        roots.insert(path);
    }
    return roots;
}

// Whether `path` is one of `roots` or lies under one (LocalPaths::isSameOrUnder against each),
// by looking up each of its parents rather than walking the roots.
bool isUnderAny(const QString& path, const QSet<QString>& roots)
{
    if (roots.contains(path))
        return true;
    for (qsizetype i = path.lastIndexOf(u'/'); i >= 0; i = i == 0 ? -1 : path.lastIndexOf(u'/', i - 1)) {
        if (roots.contains(i == 0 ? QStringLiteral("/") : path.left(i)))
            return true;
    }
    return false;
}

} // namespace

QCoro::Task<AppModel::LocalQueueOutcome> AppModel::queueLocalVideos(QUuid folderId, QStringList paths, bool force)
{
    std::weak_ptr<int> alive = m_alive;
    std::shared_ptr<std::atomic_bool> cancel = m_scanCancel;
    const SyncFolder* folder = findFolder(folderId);
    const LocalQueueSurvey::Batch batch{.folderId = folderId,
                                        .force = force,
                                        .folderRoot = folder ? folder->pathDisplay : QString(),
                                        .roomForTasks = m_tasks->all().size()};
    // Shared, not copied: the survey holds an entry and a task per video.
    auto walk = [paths, batch, cancel] {
        return std::make_shared<LocalQueueSurvey>(LocalQueueSurvey::take(paths, batch, cancel.get()));
    };
    std::shared_ptr<LocalQueueSurvey> survey = co_await runOnPool(m_actionPool.get(), walk);
    if (alive.expired())
        co_return LocalQueueOutcome{};
    LocalQueueOutcome outcome{.queued = 0, .missing = survey->missing, .unnamable = survey->unnamable};
    if (findFolder(folderId))
        outcome.queued = applyLocalQueue(folderId, *survey, force);
    co_return outcome;
}

int AppModel::applyLocalQueue(const QUuid& folderId, LocalQueueSurvey& survey, bool force)
{
    const QDateTime now = m_env.clock->now();
    const auto logEntry = [this, &now](const QString& message) {
        TaskLogEntry entry;
        entry.id = m_env.uuids->next();
        entry.ts = now;
        entry.source = TaskLogSource::client;
        entry.stage = QStringLiteral("upload");
        entry.code = QStringLiteral("force_reupload");
        entry.message = message;
        entry.names = QList<WrittenName>();
        return entry;
    };

    // The first task of this folder for each path, as TaskList::findFile would find it; tasks
    // added by this batch go in front of them, so they are looked up first.
    const QList<SyncTask>& current = m_tasks->all();
    QHash<QString, qsizetype> existing;
    existing.reserve(current.size());
    for (qsizetype i = 0; i < current.size(); ++i) {
        if (current[i].folderId == folderId && !existing.contains(current[i].localPath))
            existing.insert(current[i].localPath, i);
    }
    // Added in queueing order (each would have gone to the front in turn): gathered at the front
    // of the survey's prepared tasks.
    QList<SyncTask>& added = survey.newTasks;
    qsizetype kept = 0;
    QHash<QString, qsizetype> addedByPath;
    // Existing tasks sent again, with their log line, in queueing order.
    QList<std::pair<qsizetype, TaskLogEntry>> resent;
    QSet<QString> clearedPaths;
    addedByPath.reserve(survey.videos.size());
    clearedPaths.reserve(survey.videos.size());
    std::optional<QString> refusal;
    QString refused;
    int count = 0;

    for (qsizetype i = 0; i < survey.videos.size(); ++i) {
        const LocalQueueSurvey::Video& video = survey.videos[i];
        const auto addedTask = addedByPath.constFind(video.path);
        const auto existingTask = existing.constFind(video.path);
        const bool hasTask = addedTask != addedByPath.constEnd() || existingTask != existing.constEnd();
        if (!force && hasTask)
            continue;
        if (!video.regularFile) {
            refusal = QStringLiteral("无法加入队列：") + video.path + QStringLiteral(" 不存在或不是普通文件");
            refused = video.path;
            continue;
        }
        // Every queueing makes a task id, also one whose task is sent again instead.
        const QUuid id = m_env.uuids->next();
        clearedPaths.insert(video.path);
        ++count;
        if (addedTask != addedByPath.constEnd()) {
            SyncTask& again = added[*addedTask];
            resetForRetransmit(again);
            TaskLog::append(again, logEntry(QStringLiteral("强制重传：已清台账，重新排队")));
        } else if (existingTask != existing.constEnd()) {
            resent.append(std::pair(*existingTask, logEntry(QStringLiteral("强制重传：已清台账，重新排队"))));
        } else {
            SyncTask& task = added[i];
            task.id = id;
            task.updatedAt = now;
            if (force)
                TaskLog::append(task, logEntry(QStringLiteral("本地文件强制重传：已清台账，重新排队")));
            addedByPath.insert(video.path, kept);
            if (kept != i)
                added[kept] = std::move(task);
            ++kept;
        }
    }
    added.resize(kept);

    const bool ledgerKnowsOne = std::any_of(
        m_ledger->records().begin(), m_ledger->records().end(),
        [&](const LocalUploadRecord& r) { return r.folderId == folderId && clearedPaths.contains(r.localPath); });
    if (ledgerKnowsOne) {
        m_ledger->edit([&](QList<LocalUploadRecord>& records) {
            records.removeIf([&](const LocalUploadRecord& r) {
                return r.folderId == folderId && clearedPaths.contains(r.localPath);
            });
        });
        emit uploadRecordsChanged();
    }
    if (!added.isEmpty() || !resent.isEmpty()) {
        m_tasks->edit([&](QList<SyncTask>& tasks) {
            for (auto& [index, entry] : resent) {
                SyncTask& t = tasks[index];
                resetForRetransmit(t);
                TaskLog::append(t, entry);
                t.updatedAt = now;
            }
            std::reverse(added.begin(), added.end());
            added.append(tasks);
            tasks = std::move(added);
        });
    }
    if (!resent.isEmpty())
        refreshDockBadge();
    if (!survey.unnamableEntries.isEmpty()) {
        refusal = unnamableEntriesText(survey.unnamableEntries);
        refused = asFolder(survey.unnamableEntries.first().first);
    }
    if (refusal)
        setErrorMessage(refusal, {refused});
    if (count > 0)
        kickEngine();
    return count;
}

QCoro::Task<std::optional<QString>> AppModel::trashLocalPaths(QStringList paths)
{
    std::weak_ptr<int> alive = m_alive;
    // A path inside another selected directory goes with it; trashing it again would fail. The
    // comparison of every path with every other runs on the action thread too.
    auto trash = [paths] { return moveToTrash(LocalPaths::outermost(paths)); };
    const TrashOutcome outcome = co_await runOnPool(m_actionPool.get(), trash);
    if (alive.expired())
        co_return std::nullopt;
    std::optional<QString> error;
    if (outcome.failedPath)
        error = QStringLiteral("无法移到回收站“") + QFileInfo(*outcome.failedPath).fileName() + QStringLiteral("”：")
            + outcome.reason;
    if (!outcome.trashed.isEmpty()) {
        const QSet<QString> gone = rootsOf(outcome.trashed);
        m_tasks->edit([&gone](QList<SyncTask>& tasks) {
            tasks.removeIf([&gone](const SyncTask& t) {
                return isUnderAny(t.localPath, gone) || (t.coverLocalPath && isUnderAny(*t.coverLocalPath, gone));
            });
        });
        m_ledger->edit([&gone](QList<LocalUploadRecord>& records) {
            records.removeIf([&gone](const LocalUploadRecord& r) { return isUnderAny(r.localPath, gone); });
        });
        emit uploadRecordsChanged();
    }
    co_return error;
}

} // namespace quillmer
