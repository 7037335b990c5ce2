#include "upload/sessionCompletion.h"

#include "model/syncTask.h"
#include "node/inboxSession.h"
#include "node/nodeInboxAPI.h"
#include "node/nodeInboxError.h"
#include "node/nodeSessionLog.h"
#include "node/poolTask.h"
#include "upload/cancellationToken.h"
#include "upload/engineHost.h"
#include "upload/protocolTitle.h"
#include "upload/stepOutcome.h"
#include "upload/waitClock.h"

#include <QCoroAsyncGenerator>

#include <exception>

namespace quillmer::SessionCompletion {

namespace {

constexpr double kCompletionDeadline = 900.0;
constexpr double kPollInterval = 0.5;

bool isFinal(const InboxSession& session)
{
    return session.state == QStringLiteral("complete") || session.state == QStringLiteral("failed");
}

void mergeEvents(const TaskHandle& task, const std::optional<QList<NodeSessionEvent>>& events)
{
    if (EngineHost* h = task.host())
        h->mergeServerEvents(task.id(), events.value_or(QList<NodeSessionEvent>()));
}

// Applies every record the node pushes over its event stream; when the stream ends or fails,
// polls instead. Ends at a final state or at `stop`, which also aborts the stream's
// connection at once (a node may keep it open for an hour with comments only).
QCoro::Task<> monitorStages(Context context, CancellationToken stop)
{
    const TaskHandle task = context.task;
    const std::shared_ptr<NodeInboxAPI> client = context.api;
    const QString sid = context.sessionId;
    try {
        QCoro::AsyncGenerator<InboxSession> events = client->events(sid, stop.cancelToken());
        auto it = co_await events.begin();
        while (it != events.end()) {
            if (stop.isCancelled() || !task.here())
                co_return;
            const InboxSession record = *it;
            applySnapshot(task, record);
            if (isFinal(record))
                co_return;
            co_await ++it;
        }
    } catch (...) {
        // The stream failed, ended early or was stopped: poll unless stopped.
    }
    const auto readSnapshot = [client, sid, stop] { return client->sessionSnapshot(sid, stop.cancelToken()); };
    while (!stop.isCancelled() && task.here()) {
        QCoro::Task<InboxSession> reading = runOnPool(context.pool, readSnapshot);
        const StepOutcome<InboxSession> read = co_await attempt(std::move(reading));
        if (stop.isCancelled() || !task.here())
            co_return;
        if (read.value) {
            applySnapshot(task, *read.value);
            if (isFinal(*read.value))
                co_return;
        }
        co_await context.clock->sleepAsync(kPollInterval);
    }
}

} // namespace

void applySnapshot(const TaskHandle& task, const InboxSession& session)
{
    const std::optional<QString> stage = session.stage;
    const std::optional<QString> state = session.state;
    task.update([stage, state](SyncTask& t) {
        if (stage && !stage->isEmpty())
            t.serverStage = stage;
        if (state == QStringLiteral("verifying"))
            t.status = SyncTaskStatus::verifying;
        else if (state == QStringLiteral("finalizing"))
            t.status = SyncTaskStatus::finalizing;
    });
    mergeEvents(task, session.events);
}

namespace {

// Requests completion and follows the session to its final state; stops the monitor once the
// final record is in, before the session log is read.
QCoro::Task<> completeSession(Context context, qint64 size, CancellationToken monitorStop)
{
    const TaskHandle task = context.task;
    const std::shared_ptr<NodeInboxAPI> client = context.api;
    const QString sid = context.sessionId;
    WaitClock* clock = context.clock;
    const auto complete = [client, sid] { return client->complete(sid); };
    const auto readSnapshot = [client, sid] { return client->sessionSnapshot(sid); };
    const auto readLog = [client, sid] { return client->sessionLog(sid); };
    const InboxSession reply = co_await runOnPool(context.pool, complete);
    if (!task.here())
        co_return;
    InboxSession finalRecord = reply;
    if (!isFinal(reply)) {
        const double deadline = clock->monotonic() + kCompletionDeadline;
        while (clock->monotonic() < deadline) {
            const InboxSession snapshot = co_await runOnPool(context.pool, readSnapshot);
            if (!task.here())
                co_return;
            applySnapshot(task, snapshot);
            if (isFinal(snapshot)) {
                finalRecord = snapshot;
                break;
            }
            co_await clock->sleepAsync(kPollInterval);
            if (!task.here())
                co_return;
        }
    }
    monitorStop.cancel();
    mergeEvents(task, finalRecord.events);
    QCoro::Task<NodeSessionLog> reading = runOnPool(context.pool, readLog);
    const StepOutcome<NodeSessionLog> log = co_await attempt(std::move(reading));
    if (!task.here())
        co_return;
    if (log.value)
        mergeEvents(task, log.value->events);

    if (finalRecord.state == QStringLiteral("failed"))
        throw NodeInboxError::message(
            finalRecord.error.value_or(finalRecord.message.value_or(QStringLiteral("服务端处理失败"))));
    if (finalRecord.state != QStringLiteral("complete"))
        throw NodeInboxError::message(QStringLiteral("等待服务端处理超时（state=")
                                      + finalRecord.state.value_or(QStringLiteral("?")) + QStringLiteral("）"));

    const SyncTask* current = task.find();
    const QString transportName = current && current->transportName ? *current->transportName
                                                                    : QStringLiteral("direct");
    task.log(QStringLiteral("done"), QStringLiteral("success"),
             QStringLiteral("上传完成 · 协议 ") + protocolTitle(transportName) + QStringLiteral(" · 已入库待采集"));
    task.milestone(QStringLiteral("upload_complete"), QStringLiteral("已入库待采集"));
    task.succeeded(size);
}

} // namespace

QCoro::Task<> finalize(Context context, qint64 sizeBytes)
{
    const TaskHandle task = context.task;
    const qint64 size = sizeBytes;
    if (!task.here())
        co_return;
    task.log(QStringLiteral("verify"), QStringLiteral("complete_requested"),
             QStringLiteral("已触发服务端 complete（后台校验落盘）"));
    task.update([size](SyncTask& t) {
        t.status = SyncTaskStatus::verifying;
        t.serverStage = QStringLiteral("verify");
        t.receivedBytes = size;
        t.speedBps = 0;
    });

    // The monitor runs beside the completion and is stopped and waited for on every way out, so
    // nothing of it outlives the delivery (one still suspended when the process ends is lost).
    // Stopped, it ends at once (its stream's connection closes, a snapshot read is abandoned) or,
    // between two polls, within one poll interval.
    const CancellationToken monitorStop;
    QCoro::Task<> monitoring = monitorStages(context, monitorStop);
    std::exception_ptr failure;
    try {
        QCoro::Task<> completing = completeSession(context, size, monitorStop);
        co_await std::move(completing);
    } catch (...) {
        failure = std::current_exception();
    }
    monitorStop.cancel();
    co_await std::move(monitoring);
    if (failure)
        std::rethrow_exception(failure);
}
} // namespace quillmer::SessionCompletion
