/*
 * Reads a node's session log on a pool thread and passes its events to the host, or logs why the
 * read failed. The host is looked up again after the wait because it may have gone meanwhile.
 */
#include "upload/serverLog.h"

#include "base/errorText.h"
#include "node/nodeInboxAPI.h"
#include "node/poolTask.h"
#include "upload/engineHost.h"

#include <exception>

namespace quillmer::ServerLog {

QCoro::Task<> fetchInto(QUuid taskId, QString sessionId, std::shared_ptr<NodeInboxAPI> client, HostAccess host,
                        QThreadPool* pool)
{
    if (!host || !host())
        co_return;
    if (!pool)
        pool = QThreadPool::globalInstance();
    // The lambda holds its own copies of the client pointer and session id, which keeps both alive
    // while the read runs.
    const auto read = [client, sessionId] { return client->sessionLog(sessionId); };
    NodeSessionLog log;
    try {
        log = co_await runOnPool(pool, read);
    } catch (...) {
        sayUnread(host, taskId, errorText(std::current_exception()));
        co_return;
    }
    if (EngineHost* h = host())
        h->mergeServerEvents(taskId, log.events.value_or(QList<NodeSessionEvent>{}));
}

void sayUnread(const HostAccess& host, const QUuid& taskId, const QString& why)
{
    if (EngineHost* h = host ? host() : nullptr)
        h->appendLog(taskId, QStringLiteral("server_log"), QStringLiteral("fetch_failed"),
                     QStringLiteral("服务端日志拉取失败：") + why);
}

} // namespace quillmer::ServerLog
