/*
 * Delivers one file by opening a session, running rsync to the path the node assigns and calling
 * the job's complete hook. A false result asks the caller to try another transport; true means
 * nothing more is to be done, which covers success, a pause, a vanished host and a completion that
 * failed. Because the delivery or its host can go away during a wait, both are checked again
 * before the work continues.
 */
#include "upload/sftpDelivery.h"

#include "base/errorText.h"
#include "model/syncTask.h"
#include "upload/engineHost.h"
#include "upload/rsyncRunner.h"
#include "upload/sftpDestination.h"
#include "upload/stepOutcome.h"
#include "upload/taskHandle.h"
#include "upload/waitClock.h"

#include <QPointer>

#include <algorithm>

namespace quillmer {

namespace {

const QString sftpName = QStringLiteral("sftp");

} // namespace

SftpDelivery::SftpDelivery(HostAccess host, WaitClock& clock, QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_clock(clock)
    , m_rsyncProgram(RsyncRunner::defaultProgram)
{
}

QCoro::Task<bool> SftpDelivery::deliver(Job job)
{
    const QPointer<SftpDelivery> self(this);
    const QUuid taskId = job.taskId;
    const TaskHandle handle(m_host, taskId, job.sessionToken, job.textNames);
    const SyncTask* found = handle.find();
    if (!found)
        co_return true;
    // Copied because sizeBytes and receivedBytes are read after a wait, when the found pointer may
    // no longer be valid.
    const SyncTask task = *found;

    QCoro::Task<InboxSession> opening = job.openSession();
    const StepOutcome<InboxSession> opened = co_await attempt(std::move(opening));
    EngineHost* host = handle.host();
    if (!self || !host)
        co_return true;
    if (opened.failed())
        co_return false;
    const InboxSession session = *opened.value;

    host->mergeServerEvents(taskId, session.events.value_or(QList<NodeSessionEvent>{}));

    if (session.result == u"already_present") {
        // A forced upload has to send the bytes again, so this answer is not accepted as success
        // and the caller is sent to another transport.
        if (job.force) {
            handle.log(QStringLiteral("upload"), QStringLiteral("force_still_present"),
                       QStringLiteral("强制重传仍被秒传，降级 HTTP/2 分片重试"));
            co_return false;
        }
        handle.skipped(task.sizeBytes, session.session_id, sftpName);
        handle.log(QStringLiteral("done"), QStringLiteral("skipped"), QStringLiteral("秒传 · SFTP 节点已有同 hash"));
        handle.milestone(QStringLiteral("upload_skipped"), QStringLiteral("already_present"));
        co_return true;
    }

    // Absent values become empty strings, so one test covers both missing and empty; rsync has no
    // target without the path, and completion needs the id.
    const QString sessionId = session.session_id.value_or(QString());
    const QString remotePath = session.transport ? session.transport->remote_path.value_or(QString()) : QString();
    if (sessionId.isEmpty() || remotePath.isEmpty())
        co_return false;
    const ParsedSftpDestination parsed = SftpDestination::fromNode(job.transport.endpoint, remotePath);
    if (!parsed.destination) {
        // Values that could act as options or shell syntax are refused loudly; the rest quietly.
        if (!parsed.rejection.isEmpty())
            handle.log(QStringLiteral("upload"), QStringLiteral("sftp_unsafe_target"), parsed.rejection);
        co_return false;
    }
    if (!RsyncRunner::isExecutable(m_rsyncProgram))
        co_return false;

    // Done only after the checks above, so a refusal leaves the task's status untouched for the
    // fall-back. Clearing the task's force flag does not affect the job's own copy.
    host->updateTask(taskId, [&](SyncTask& t) {
        t.status = SyncTaskStatus::uploading;
        t.sessionId = sessionId;
        t.transportName = sftpName;
        t.serverStage.reset();
        t.force = false;
        t.error.reset();
    });
    m_rates.start(taskId, m_clock.monotonic(), task.receivedBytes);

    RsyncRunner::Job rsync;
    rsync.program = m_rsyncProgram;
    rsync.localPath = job.localPath;
    rsync.destination = parsed.destination->rsyncTarget();
    rsync.port = parsed.destination->port;
    rsync.speedLimitBps = host->effectiveSpeedLimitBps();
    const auto onProgress = [self, taskId](qint64 bytes) {
        if (self)
            self->handleProgress(taskId, bytes);
    };
    // Also answers true when the delivery or the task is gone, so rsync does not keep running for
    // an upload nobody follows.
    const auto shouldStop = [self, handle] {
        const SyncTask* t = self ? handle.find() : nullptr;
        return !t || t->paused;
    };

    int status = -1;
    try {
        status = co_await RsyncRunner::run(rsync, onProgress, shouldStop);
    } catch (const RsyncRunner::StartError&) {
        // The rates belong to the delivery, so they may be touched only while it still exists.
        if (self)
            m_rates.finish(taskId);
        co_return false;
    }
    if (!self || !handle.here())
        co_return true;
    m_rates.finish(taskId);

    // Tested before the exit status: a pause ends rsync with a signal, and the resulting non-zero
    // status would otherwise look like a failed transfer and start the fall-back.
    if (handle.isPaused()) {
        handle.paused();
        co_return true;
    }
    if (status != 0)
        co_return false;

    // The file has already been copied at this point, so a failure here is recorded on the task
    // and still returns true, which keeps the caller from sending it again over another transport.
    QCoro::Task<> completing = job.complete(sessionId);
    const StepOutcome<void> completed = co_await attempt(std::move(completing));
    if (!completed.failed() || !self || !handle.here())
        co_return true;
    const QString failure = completed.failureText();
    handle.failed(failure);
    handle.log(QStringLiteral("upload"), QStringLiteral("failed"), failure);
    handle.milestone(QStringLiteral("upload_failed"), failure);
    co_return true;
}

// Runs for each byte count rsync reports and looks the host up each time, since it may go away
// during the transfer.
void SftpDelivery::handleProgress(const QUuid& taskId, qint64 bytes)
{
    EngineHost* host = m_host();
    if (!host)
        return;
    const std::optional<double> speed = m_rates.sample(taskId, m_clock.monotonic(), bytes);
    host->updateTask(taskId, [&](SyncTask& t) {
        t.status = SyncTaskStatus::uploading;
        // Keeps the shown count from moving backwards: with 500 already received, a report of 200
        // leaves 500. The speed changes only when the sample yields one.
        t.receivedBytes = std::max(t.receivedBytes, bytes);
        if (speed)
            t.speedBps = *speed;
    });
}

} // namespace quillmer
