#pragma once

#include "base/writtenName.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillmer {

struct NodeSessionEvent;
struct SyncFolder;
struct SyncProfile;
struct SyncTask;
struct TaskLogEntry;
class MacSyncAPI;
class NodeInboxAPI;

// What the upload engine needs of the application model, and nothing more. The model implements
// it; the engine holds it weakly (it never keeps the model alive) and calls it only on the GUI
// thread. Every read reflects the model's state at the moment of the call, so the engine looks a
// task up again after every wait.
class EngineHost {
public:
    virtual ~EngineHost() = default;

    // The signed-in session's access token; none (signed out, signing out, or the control plane's
    // base URL is not the one that issued it) stops the engine's loop. A task picked with one
    // token sends nothing more to the control plane once this gives another or none.
    virtual std::optional<QString> accessToken() const = 0;
    // The queue, in order; task ids are unique.
    virtual const QList<SyncTask>& tasks() const = 0;
    virtual const QList<SyncFolder>& folders() const = 0;
    // The profile whose upload target governs a task of this folder; none stops the loop.
    virtual std::optional<SyncProfile> effectiveProfile(const SyncFolder* folder) const = 0;
    // Bytes per second, 0 for no limit.
    virtual qint64 effectiveSpeedLimitBps() const = 0;
    virtual int effectiveMaxConcurrency() const = 0;
    // The control-plane client; the engine binds and clears its request-debug hook per task.
    virtual MacSyncAPI& api() = 0;

    // One change of one task: a silent no-op for an unknown id; otherwise the change is applied
    // in place, `updatedAt` set, the task list saved (coalesced) and the Dock badge refreshed.
    virtual void updateTask(const QUuid& taskId, const std::function<void(SyncTask&)>& change) = 0;
    // Appends a client log line to the task (at most its last 400 lines are kept). The line keeps
    // `names`, the values of the user's names its text was built with; without them, the task's
    // as the host holds it now (see taskTextNames).
    virtual void appendLog(const QUuid& taskId, const std::optional<QString>& stage, const QString& code,
                           const QString& message, const std::optional<QList<WrittenName>>& names = std::nullopt) = 0;
    // Appends a prepared log entry (with request parameters and a curl replay) and saves,
    // without refreshing the Dock badge.
    virtual void appendLogEntry(const QUuid& taskId, const TaskLogEntry& entry) = 0;
    virtual void mergeServerEvents(const QUuid& taskId, const QList<NodeSessionEvent>& events) = 0;
    // Reports a milestone to the control plane; the engine does not wait for it.
    virtual void reportTaskMilestone(const QUuid& taskId, const QString& event,
                                     const std::optional<QString>& message) = 0;
    virtual void refreshDockBadge() = 0;

    // After-upload work: the paired cover of a task whose video is already delivered, the
    // ledger, cover, notification and asset work after a delivered video, and the upload-done
    // notification after a cover-only task. `sessionToken` is the access token of the session
    // the upload ran under: the control plane hears of it (cover, asset look-up, milestones) only
    // while that session is still in force.
    virtual QCoro::Task<> uploadPairedCoverDuringSync(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi,
                                                      std::optional<QString> sessionToken) = 0;
    virtual QCoro::Task<> finishAfterVideoUpload(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi,
                                                 std::optional<QString> sessionToken) = 0;
    virtual void notifyUploadFinishedIfNeeded(const QUuid& taskId) = 0;
};

} // namespace quillmer
