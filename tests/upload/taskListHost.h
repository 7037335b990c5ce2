/*
 * Gives tests an EngineHost backed by public fields: a test fills the lists and settings, lets the
 * engine work on them and reads back what changed. Changes to a task look it up by id, alter it in
 * place and count a save. The steps around the upload, such as the cover and the final notice, do
 * nothing and finish at once. Nothing is locked, so the engine's calls and the test's reads must
 * not overlap on different threads.
 */
#pragma once

#include "api/macSyncAPI.h"
#include "model/syncFolder.h"
#include "model/syncProfile.h"
#include "model/syncTask.h"
#include "model/taskLogEntry.h"
#include "node/nodeSessionEvent.h"
#include "upload/engineHost.h"

#include <QDateTime>

#include <algorithm>

namespace quillmer::test {

// The engine's view of the model, kept in memory: a task list that changes as the engine asks,
// with the log lines, merged node events and milestones it was given.
class TaskListHost : public EngineHost {
public:
    struct Milestone {
        QUuid taskId;
        QString event;
        std::optional<QString> message;
        bool operator==(const Milestone&) const = default;
    };

    QList<SyncTask> taskList;
    QList<SyncFolder> folderList;
    std::optional<SyncProfile> profile;
    qint64 speedLimitBps = 0;
    QList<Milestone> milestones;
    QList<NodeSessionEvent> mergedEvents;
    // Counts updates and log lines that found their task; an unknown id adds nothing.
    int taskSaves = 0;
    MacSyncAPI controlPlane;

    const SyncTask* task(const QUuid& id) const
    {
        // The result points into taskList, so it must not be kept across a change to the list. An
        // unknown id gives null.
        const auto it = std::find_if(taskList.begin(), taskList.end(), [&](const SyncTask& t) { return t.id == id; });
        return it == taskList.end() ? nullptr : &*it;
    }
    // The codes of a task's log lines, in order.
    QStringList logCodes(const QUuid& id) const
    {
        QStringList codes;
        if (const SyncTask* t = task(id)) {
            for (const TaskLogEntry& entry : t->logs)
                codes << entry.code;
        }
        return codes;
    }

    std::optional<QString> accessToken() const override { return std::nullopt; }
    const QList<SyncTask>& tasks() const override { return taskList; }
    const QList<SyncFolder>& folders() const override { return folderList; }
    // The folder is ignored: one profile serves them all, and none exists until a test sets it.
    std::optional<SyncProfile> effectiveProfile(const SyncFolder*) const override { return profile; }
    qint64 effectiveSpeedLimitBps() const override { return speedLimitBps; }
    int effectiveMaxConcurrency() const override { return 1; }
    MacSyncAPI& api() override { return controlPlane; }

    void updateTask(const QUuid& taskId, const std::function<void(SyncTask&)>& change) override
    {
        for (SyncTask& t : taskList) {
            if (t.id == taskId) {
                // The change runs first, so a time it sets itself is overwritten, and if it
                // throws, neither the time nor the count moves. It must not add or remove tasks,
                // because t is still used after it.
                change(t);
                t.updatedAt = QDateTime::currentDateTimeUtc();
                ++taskSaves;
                return;
            }
        }
    }
    void appendLog(const QUuid& taskId, const std::optional<QString>& stage, const QString& code,
                   const QString& message) override
    {
        TaskLogEntry entry;
        entry.id = QUuid::createUuid();
        entry.ts = QDateTime::currentDateTimeUtc();
        entry.stage = stage;
        entry.code = code;
        entry.message = message;
        // Going through appendLogEntry applies the same length limit and counts the save once.
        appendLogEntry(taskId, entry);
    }
    void appendLogEntry(const QUuid& taskId, const TaskLogEntry& entry) override
    {
        for (SyncTask& t : taskList) {
            if (t.id == taskId) {
                t.logs.append(entry);
                // Keeps the newest 400 lines: at 401, one is removed from the front.
                if (t.logs.size() > 400)
                    t.logs.remove(0, t.logs.size() - 400);
                ++taskSaves;
                return;
            }
        }
    }
    void mergeServerEvents(const QUuid&, const QList<NodeSessionEvent>& events) override
    {
        // The task id is dropped, so events of different tasks share one list in order of arrival.
        mergedEvents += events;
    }
    void reportTaskMilestone(const QUuid& taskId, const QString& event, const std::optional<QString>& message) override
    {
        milestones.append({taskId, event, message});
    }
    void refreshDockBadge() override {}
    QCoro::Task<> uploadPairedCoverDuringSync(QUuid, std::shared_ptr<NodeInboxAPI>) override { co_return; }
    QCoro::Task<> finishAfterVideoUpload(QUuid, std::shared_ptr<NodeInboxAPI>) override { co_return; }
    void notifyUploadFinishedIfNeeded(const QUuid&) override {}
};

} // namespace quillmer::test
