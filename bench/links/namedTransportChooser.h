#pragma once

#include "model/syncFolder.h"
#include "model/syncProfile.h"
#include "model/syncTask.h"
#include "node/nodeCapabilities.h"
#include "upload/engineHost.h"
#include "upload/transportChooser.h"

#include <QObject>

#include <functional>

namespace quillmer::bench {

// The model side of the engine for the link benchmark: one folder, one profile, the tasks in
// memory, and a callback after every task change (to time the upload). Logs, milestones and
// after-upload work are dropped.
class LinkBenchHost : public QObject, public EngineHost {
public:
    std::optional<QString> accessToken() const override { return token; }
    const QList<SyncTask>& tasks() const override { return taskList; }
    const QList<SyncFolder>& folders() const override { return folderList; }
    std::optional<SyncProfile> effectiveProfile(const SyncFolder* folder) const override
    {
        return folder ? profile : std::nullopt;
    }
    qint64 effectiveSpeedLimitBps() const override { return 0; }
    int effectiveMaxConcurrency() const override { return maxConcurrency; }
    MacSyncAPI& api() override { return *controlPlane; }
    void updateTask(const QUuid& taskId, const std::function<void(SyncTask&)>& change) override;
    void appendLog(const QUuid&, const std::optional<QString>&, const QString&, const QString&) override {}
    void appendLogEntry(const QUuid&, const TaskLogEntry&) override {}
    void mergeServerEvents(const QUuid&, const QList<NodeSessionEvent>&) override {}
    void reportTaskMilestone(const QUuid&, const QString&, const std::optional<QString>&) override {}
    void refreshDockBadge() override {}
    QCoro::Task<> uploadPairedCoverDuringSync(QUuid, std::shared_ptr<NodeInboxAPI>) override { co_return; }
    QCoro::Task<> finishAfterVideoUpload(QUuid, std::shared_ptr<NodeInboxAPI>) override { co_return; }
    void notifyUploadFinishedIfNeeded(const QUuid&) override {}

    const SyncTask* task(const QUuid& id) const;

    std::optional<QString> token;
    QList<SyncTask> taskList;
    QList<SyncFolder> folderList;
    std::optional<SyncProfile> profile;
    int maxConcurrency = 4;
    MacSyncAPI* controlPlane = nullptr;
    std::function<void(const SyncTask&)> afterUpdate;
};

// Takes the one transport the benchmark measures at the moment, among those the node offers.
class NamedTransportChooser : public TransportChooser {
public:
    QCoro::Task<std::optional<NodeTransport>> negotiate(QString nodeKey, NodeCapabilities capabilities,
                                                       std::shared_ptr<NodeInboxAPI> api) override;
    void forget(const QString&) override {}
    QCoro::Task<QList<ProbeResult>> probeAll(QString, NodeCapabilities, std::shared_ptr<NodeInboxAPI>, double) override
    {
        co_return QList<ProbeResult>{};
    }
    void forgetAll() override {}
    void remember(const QString&, const QString&) override {}
    QSet<QString> supportedTransports() const override
    {
        return {QStringLiteral("http2"), QStringLiteral("quic"), QStringLiteral("sftp")};
    }

    QString name;
};

} // namespace quillmer::bench
