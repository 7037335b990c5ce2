#pragma once

#include "model/linkProbeReport.h"
#include "upload/nodeContext.h"
#include "upload/ticketInfo.h"
#include "upload/uploadRateLimiter.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillmer {

class Clock;
class EngineHost;
class MacSyncAPI;
class NodeInboxAPI;
class SftpDelivery;
class TransportChooser;
class WaitClock;
struct InboxSession;
struct SyncFolder;
struct SyncProfile;
struct SyncTask;

// The queue worker: takes the host's tasks one at a time from a local file to a storage node
// (hash, upload ticket, node preparation, chunked upload, completion and the node's stages) and
// reports every change through the host. Lives on the GUI thread; its loop and per-task
// procedure are coroutines there, and only the hashing and the chunk jobs run on its pool.
class ParallelUploadEngine : public QObject {
    Q_OBJECT
public:
    // `hostObject` is the host as a QObject: the engine holds it weakly and stops when it is gone.
    ParallelUploadEngine(EngineHost* host, QObject* hostObject, TransportChooser* transports,
                         WaitClock& waitClock, Clock& clock, QObject* parent = nullptr);
    ~ParallelUploadEngine() override;

    // Wakes the loop, or starts it when idle. Several kicks while idle start one loop.
    void kick();
    bool isRunning() const { return m_running; }
    // Hands the host's current speed limit to the rate limiter.
    void applyLocalLimits();

    // Makes the node of the profile's target ready: ticket, bases, capabilities, transport.
    // Fails with DirectUnavailable only.
    QCoro::Task<NodeContext> prepareNode(QString token, SyncProfile profile);

    // Tests every path to the node of the current upload ticket: its endpoints, each control-plane
    // base and the transports offered there. Never throws; a failure is a report with ok false.
    // Clears the transport choices first and remembers the selected one afterwards.
    QCoro::Task<LinkProbeReport> probeAllLinks(QString token, SyncProfile profile);
    // Merges the node's log of a session into the task's log, read through the first cached node
    // client that answers; silent when none does.
    QCoro::Task<> fetchServerLog(QUuid taskId, QString sessionId);

    // The rsync program of the "sftp" transport ("/usr/bin/rsync" unless a test says otherwise).
    void setRsyncProgram(const QString& path);

    // The first task, in list order, of the first pass that has one: forced eligible tasks,
    // eligible tasks, finished tasks whose paired cover is pending. Paused tasks never count.
    static std::optional<SyncTask> nextTask(const QList<SyncTask>& tasks);
    // The folder-derived meta of an upload session.
    static QMap<QString, QString> dramaUploadMeta(const SyncTask& task, const SyncFolder* folder);

signals:
    // The loop has stopped (nothing eligible, signed out, no profile, or the host is gone).
    void idle();

private:
    EngineHost* host() const;
    const SyncTask* findTask(const QUuid& id) const;
    const SyncFolder* findFolder(const QUuid& id) const;
    bool isPaused(const QUuid& taskId) const;
    // The category an upload session asks for (the ticket's, else the folder profile's, trimmed)
    // and its meta: the folder-derived drama fields, plus "expect_cover" when a cover follows.
    std::optional<QString> sessionCategory(EngineHost* host, const SyncFolder* folder) const;
    static QMap<QString, QString> sessionMeta(const SyncTask& task, const SyncFolder* folder);

    QCoro::Task<> loop();
    QCoro::Task<> process(SyncTask task, QString token, SyncProfile profile);
    QCoro::Task<> processCoverOnly(SyncTask task, QString token, SyncProfile profile);
    QCoro::Task<> processDirect(QUuid taskId, QString path, QString contentHash, NodeContext node);
    QCoro::Task<> maybeFinishVideo(QUuid taskId, std::shared_ptr<NodeInboxAPI> nodeApi);
    QCoro::Task<> ensureTicket(QString token, SyncProfile profile);

    QCoro::Task<> uploadChunked(QUuid taskId, QString path, QString contentHash,
                                std::shared_ptr<NodeInboxAPI> api, NodeTransport transport, bool force);
    // The file over rsync; true when nothing more is to be done, false to fall back to chunks.
    QCoro::Task<bool> uploadViaSFTP(QUuid taskId, QString path, QString contentHash, NodeContext node, bool force);
    // uploadViaSFTP, then on false the downgrade to the node's first "http2" transport.
    QCoro::Task<> uploadViaSFTPOrChunks(QUuid taskId, QString path, QString contentHash, NodeContext node,
                                        bool force);
    QCoro::Task<> finalize(QUuid taskId, QString sessionId, std::shared_ptr<NodeInboxAPI> api, qint64 size);
    QCoro::Task<> monitorServerStages(QUuid taskId, QString sessionId, std::shared_ptr<NodeInboxAPI> api,
                                      std::shared_ptr<bool> stop);
    void applySnapshot(const InboxSession& session, const QUuid& taskId);
    void failTask(const QUuid& taskId, const QString& error);

    void bindHttpDebug(const QUuid& taskId, MacSyncAPI& api);
    void bindHttpDebug(const QUuid& taskId, NodeInboxAPI& api);

    EngineHost* m_host;
    QPointer<QObject> m_hostObject;
    TransportChooser* m_transports;
    WaitClock& m_waitClock;
    Clock& m_clock;

    bool m_running = false;
    bool m_wakeRequested = false;
    UploadRateLimiter m_rateLimiter;
    QHash<QString, std::shared_ptr<NodeInboxAPI>> m_nodeClients;
    std::optional<TicketInfo> m_ticketInfo;
    SftpDelivery* m_sftp;
    // Declared last: destroyed first, it waits for the jobs that still use the members above.
    QThreadPool m_pool;
};

} // namespace quillmer
