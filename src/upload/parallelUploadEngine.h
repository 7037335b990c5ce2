#pragma once

#include "model/linkProbeReport.h"
#include "upload/nodeContext.h"
#include "upload/uploadRateLimiter.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillmer {

class Clock;
class EngineHost;
class NodeCarrier;
class NodeDirectory;
class SftpDelivery;
class TaskUpload;
class TransportChooser;
class WaitClock;
struct SyncProfile;
struct SyncTask;

// The queue worker: picks the host's tasks one at a time and hands each to a TaskUpload, which
// carries it from the local file to a storage node and reports every change through the host.
// Lives on the GUI thread; its loop is a coroutine there, and only hashing, node calls and
// chunk jobs run on its pool.
class ParallelUploadEngine : public QObject {
    Q_OBJECT
public:
    // `hostObject` is the host as a QObject: the engine holds it weakly and stops when it is gone.
    ParallelUploadEngine(EngineHost* host, QObject* hostObject, TransportChooser* transports, WaitClock& waitClock,
                         Clock& clock, QObject* parent = nullptr);
    // Cancels the task in flight (its chunk jobs stop wherever they wait) and waits for the
    // pool's jobs to end.
    ~ParallelUploadEngine() override;

    // Wakes the loop, or starts it on the next turn of the event loop when idle; returns before
    // any call to the host. Several kicks while idle start one loop.
    void kick();
    bool isRunning() const { return m_running; }
    // Hands the host's current speed limit to the rate limiter.
    void applyLocalLimits();

    // The node of the profile's target made ready: ticket, bases, capabilities, transport.
    // Fails with DirectUnavailable only.
    QCoro::Task<NodeContext> prepareNode(QString token, SyncProfile profile);
    // Tests every path to the node of the current upload ticket (see NodeDirectory).
    QCoro::Task<LinkProbeReport> probeAllLinks(QString token, SyncProfile profile);
    // Merges the node's log of a session into the task's log, read on the first base of the
    // node that answers; when none does, or the read fails, the task's log says why.
    QCoro::Task<> fetchServerLog(QUuid taskId, QString sessionId);
    // The signed-in session ended (sign-out, a sign-in, another base URL): its upload ticket,
    // node clients and transport choices go. A task under way goes on; what it would still ask
    // of the control plane is not sent (see TaskUpload).
    void forgetSession();

    // The rsync program of the "sftp" transport ("/usr/bin/rsync" unless a test says otherwise).
    void setRsyncProgram(const QString& path);
    // Makes the carrier of each signed-in session from now on, which its node clients share (a
    // QuicCarrier with its usual limits unless a test says otherwise).
    void setNodeCarrier(std::function<std::shared_ptr<NodeCarrier>()> make);

    // The first task, in list order, of the first pass that has one: forced eligible tasks,
    // eligible tasks, finished tasks whose paired cover is pending. Paused tasks never count.
    static std::optional<SyncTask> nextTask(const QList<SyncTask>& tasks);
    // The paused flag of the task of this id in the host's list; false when there is none.
    bool isPaused(const QUuid& taskId) const;

signals:
    // The loop has stopped (nothing eligible, signed out, no profile, or the host is gone).
    void idle();

private:
    EngineHost* host() const;
    QCoro::Task<> loop();

    EngineHost* m_host;
    QPointer<QObject> m_hostObject;
    TransportChooser* m_transports;
    WaitClock& m_waitClock;
    Clock& m_clock;

    bool m_running = false;
    bool m_wakeRequested = false;
    // Ended first, by the destructor (PoolShutdown): it waits for the jobs that still use the
    // members below, at quit only until the deadline.
    std::unique_ptr<QThreadPool> m_pool;
    // Used by the chunk jobs on the pool: left alive with it when a job outlives the engine.
    std::unique_ptr<UploadRateLimiter> m_rateLimiter;
    NodeDirectory* m_nodes;
    SftpDelivery* m_sftp;
    // The task in flight, held by the loop while it runs.
    std::weak_ptr<TaskUpload> m_current;
};

} // namespace quillmer
