#pragma once

#include "api/macSyncAPI.h"
#include "model/syncFolder.h"
#include "model/syncProfile.h"
#include "model/syncTask.h"
#include "model/taskLogEntry.h"
#include "node/nodeSessionEvent.h"
#include "upload/engineHost.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quillmer::test {

// The model side of the engine in memory, for every test and benchmark of the upload layer:
// tasks, folders, one profile, and a record of every log line, merged node event, milestone and
// after-upload call. Unless a test points `controlPlane` at a client of its own, requests go to
// a control-plane client with no base URL.
class InMemoryHost : public QObject, public EngineHost {
public:
    struct Milestone {
        QUuid taskId;
        QString event;
        std::optional<QString> message;
        bool operator==(const Milestone&) const = default;
    };

    InMemoryHost();

    std::optional<QString> accessToken() const override;
    const QList<SyncTask>& tasks() const override;
    const QList<SyncFolder>& folders() const override;
    std::optional<SyncProfile> effectiveProfile(const SyncFolder* folder) const override;
    qint64 effectiveSpeedLimitBps() const override;
    int effectiveMaxConcurrency() const override;
    MacSyncAPI& api() override;
    void updateTask(const QUuid& taskId, const std::function<void(SyncTask&)>& change) override;
    void appendLog(const QUuid& taskId, const std::optional<QString>& stage, const QString& code,
                   const QString& message, const std::optional<QList<WrittenName>>& names = std::nullopt) override;
    void appendLogEntry(const QUuid& taskId, const TaskLogEntry& entry) override;
    void mergeServerEvents(const QUuid& taskId, const QList<NodeSessionEvent>& events) override;
    void reportTaskMilestone(const QUuid& taskId, const QString& event, const std::optional<QString>& message) override;
    void refreshDockBadge() override;
    QCoro::Task<> uploadPairedCoverDuringSync(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi,
                                              std::optional<QString> sessionToken) override;
    QCoro::Task<> finishAfterVideoUpload(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi,
                                         std::optional<QString> sessionToken) override;
    void notifyUploadFinishedIfNeeded(const QUuid& taskId) override;

    const SyncTask* task(const QUuid& id) const;
    // "stage/code" of the task's log lines, in order, without the request mirrors ("http_call").
    QStringList logCodes(const QUuid& id) const;
    QStringList milestoneEvents(const QUuid& id) const;

    std::optional<QString> token;
    QList<SyncTask> taskList;
    QList<SyncFolder> folderList;
    std::optional<SyncProfile> profile;
    qint64 speedLimit = 0;
    int maxConcurrency = 4;
    MacSyncAPI ownControlPlane;
    MacSyncAPI* controlPlane = &ownControlPlane;
    QList<Milestone> milestones;
    QList<NodeSessionEvent> mergedEvents;
    QList<QUuid> finishedVideos;
    QList<QUuid> coverUploads;
    QList<QUuid> notified;
    int badgeRefreshes = 0;
    int updates = 0;
    // Every call the engine made, of any kind.
    mutable int calls = 0;
    // Called after every task change, so a test can act mid-upload (and may throw, as a
    // faulty model would).
    std::function<void(InMemoryHost&, const QUuid&)> afterUpdate;
    // Called after every log line appended to a task, so a test can act between two steps.
    std::function<void(InMemoryHost&, const QUuid&, const TaskLogEntry&)> afterLog;
};

} // namespace quillmer::test
