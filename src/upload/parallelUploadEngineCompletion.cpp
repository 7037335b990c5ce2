// Completion of an upload session and the node's processing stages that follow it.
#include "upload/parallelUploadEngine.h"

#include "model/syncTask.h"
#include "node/inboxSession.h"
#include "node/nodeInboxAPI.h"
#include "node/nodeInboxError.h"
#include "node/nodeSessionLog.h"
#include "upload/engineHost.h"
#include "upload/poolTask.h"
#include "upload/protocolTitle.h"
#include "upload/waitClock.h"

#include <QCoroAsyncGenerator>

namespace quillmer {

namespace {

// Brings an upload session to its end. finalize asks the node to complete the session, polls until
// the state is final or the deadline passes, and turns the result into a successful task or an
// exception. Meanwhile monitorServerStages follows the node's event stream, or polls when the
// stream gives out, so that stages show while the completion call is pending. Both feed
// applySnapshot, which writes to the task through the host. They share one flag, set by finalize,
// that tells the monitor to stop.
constexpr double kCompletionDeadline = 900.0;
constexpr double kPollInterval = 0.5;

// A session without a state is not final, so waiting goes on.
bool isFinal(const InboxSession& session)
{
    return session.state == QStringLiteral("complete") || session.state == QStringLiteral("failed");
}

} // namespace

// Shows progress only and never ends a task: a "complete" or "failed" state leaves the status as
// it was, and finalize decides the outcome. An absent or empty stage keeps the one already shown.
void ParallelUploadEngine::applySnapshot(const InboxSession& session, const QUuid& taskId)
{
    EngineHost* h = host();
    if (!h)
        return;
    const std::optional<QString> stage = session.stage;
    const std::optional<QString> state = session.state;
    h->updateTask(taskId, [stage, state](SyncTask& t) {
        if (stage && !stage->isEmpty())
            t.serverStage = stage;
        if (state == QStringLiteral("verifying"))
            t.status = SyncTaskStatus::verifying;
        else if (state == QStringLiteral("finalizing"))
            t.status = SyncTaskStatus::finalizing;
    });
    h->mergeServerEvents(taskId, session.events.value_or(QList<NodeSessionEvent>()));
}

// Runs beside finalize until a final record, the stop flag or the engine's end. Errors from the
// stream and from single polls are swallowed, since the outcome of the upload does not depend on
// them.
QCoro::Task<> ParallelUploadEngine::monitorServerStages(QUuid taskId, QString sessionId,
                                                        std::shared_ptr<NodeInboxAPI> api, std::shared_ptr<bool> stop)
{
    QPointer<ParallelUploadEngine> self(this);
    const QUuid id = taskId;
    const QString sid = sessionId;
    const std::shared_ptr<NodeInboxAPI> client = api;
    const std::shared_ptr<bool> stopped = stop;
    try {
        QCoro::AsyncGenerator<InboxSession> events = client->events(sid);
        auto it = co_await events.begin();
        while (it != events.end()) {
            // Tested before the record is applied: a late "verifying" record would otherwise turn
            // a task that finalize has already marked successful back to verifying.
            if (*stopped || !self)
                co_return;
            const InboxSession record = *it;
            self->applySnapshot(record, id);
            if (isFinal(record))
                co_return;
            co_await ++it;
        }
    } catch (...) {
        // The stream failed or ended early: poll instead.
    }
    while (self && !*stopped) {
        try {
            const auto readSnapshot = [client, sid] { return client->sessionSnapshot(sid); };
            const InboxSession record = co_await runOnPool(&self->m_pool, readSnapshot);
            if (!self || *stopped)
                co_return;
            self->applySnapshot(record, id);
            if (isFinal(record))
                co_return;
        } catch (...) {
        }
        // A failed poll also arrives here, after a wait in which the engine may have gone, so
        // `self` is tested before its clock is used. The poll is then simply repeated.
        if (!self || *stopped)
            co_return;
        co_await self->m_waitClock.sleepAsync(kPollInterval);
    }
}

// Expects the node to hold all chunks already. A failed or timed-out session is thrown to the
// caller; when the engine or host goes away it just returns.
QCoro::Task<> ParallelUploadEngine::finalize(QUuid taskId, QString sessionId, std::shared_ptr<NodeInboxAPI> api,
                                             qint64 size)
{
    QPointer<ParallelUploadEngine> self(this);
    const QUuid id = taskId;
    const QString sid = sessionId;
    const std::shared_ptr<NodeInboxAPI> client = api;
    EngineHost* h = host();
    if (!h)
        co_return;
    h->appendLog(id, QStringLiteral("verify"), QStringLiteral("complete_requested"),
                 QStringLiteral("已触发服务端 complete（后台校验落盘）"));
    // Comes before the monitor starts, so this first stage cannot overwrite a newer one from the
    // node.
    h->updateTask(id, [size](SyncTask& t) {
        t.status = SyncTaskStatus::verifying;
        t.serverStage = QStringLiteral("verify");
        t.receivedBytes = size;
        t.speedBps = 0;
    });

    // The monitor stops at its next check once `stop` is set, on every way out of here.
    const auto stop = std::make_shared<bool>(false);
    // Deliberately not awaited: a QCoro task starts at once and goes on by itself after its first
    // suspension. It can outlive this frame, which is why the flag is shared and not a plain
    // local.
    monitorServerStages(id, sid, client, stop);
    struct StopMonitor {
        std::shared_ptr<bool> stop;
        ~StopMonitor() { *stop = true; }
    } stopMonitor{stop};

    const auto complete = [client, sid] { return client->complete(sid); };
    const auto readSnapshot = [client, sid] { return client->sessionSnapshot(sid); };
    const auto readLog = [client, sid] { return client->sessionLog(sid); };
    const InboxSession reply = co_await runOnPool(&m_pool, complete);
    if (!self || !host())
        co_return;
    InboxSession finalRecord = reply;
    if (!isFinal(reply)) {
        // If time runs out, finalRecord is still the reply to the completion call, and its
        // non-final state leads to the timeout error below. Unlike in the monitor, a failed read
        // is not caught here and ends the wait.
        const double deadline = m_waitClock.monotonic() + kCompletionDeadline;
        while (m_waitClock.monotonic() < deadline) {
            const InboxSession snapshot = co_await runOnPool(&m_pool, readSnapshot);
            if (!self || !host())
                co_return;
            applySnapshot(snapshot, id);
            if (isFinal(snapshot)) {
                finalRecord = snapshot;
                break;
            }
            co_await m_waitClock.sleepAsync(kPollInterval);
            if (!self || !host())
                co_return;
        }
    }
    *stop = true;
    // Not null: the host was checked after the last wait, and nothing has suspended since.
    h = host();
    h->mergeServerEvents(id, finalRecord.events.value_or(QList<NodeSessionEvent>()));
    std::optional<NodeSessionLog> log;
    // The log is optional, so failing to read it does not change the outcome. It is read before
    // the state is judged, so a failed session gets its events too.
    try {
        log = co_await runOnPool(&m_pool, readLog);
    } catch (...) {
    }
    if (!self || !(h = host()))
        co_return;
    if (log)
        h->mergeServerEvents(id, log->events.value_or(QList<NodeSessionEvent>()));

    if (finalRecord.state == QStringLiteral("failed"))
        throw NodeInboxError::message(finalRecord.error.value_or(finalRecord.message.value_or(QStringLiteral("服务端处理失败"))));
    // Only a session that was still unfinished at the deadline gets here.
    if (finalRecord.state != QStringLiteral("complete"))
        throw NodeInboxError::message(QStringLiteral("等待服务端处理超时（state=") + finalRecord.state.value_or(QStringLiteral("?"))
                                      + QStringLiteral("）"));

    // The task may have been removed during the waits; the log line then names the "direct"
    // protocol.
    const SyncTask* task = findTask(id);
    const QString transportName = task && task->transportName ? *task->transportName : QStringLiteral("direct");
    h->appendLog(id, QStringLiteral("done"), QStringLiteral("success"),
                 QStringLiteral("上传完成 · 协议 ") + protocolTitle(transportName) + QStringLiteral(" · 已入库待采集"));
    h->reportTaskMilestone(id, QStringLiteral("upload_complete"), QStringLiteral("已入库待采集"));
    h->updateTask(id, [size](SyncTask& t) {
        t.status = SyncTaskStatus::success;
        t.receivedBytes = size;
        t.serverStage.reset();
        t.speedBps = 0;
        t.force = false;
        t.error.reset();
    });
}

} // namespace quillmer
