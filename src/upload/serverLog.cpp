#include "upload/serverLog.h"

#include "node/nodeInboxAPI.h"
#include "node/poolTask.h"
#include "upload/engineHost.h"

namespace quillmer::ServerLog {

QCoro::Task<> fetchInto(QUuid taskId, QString sessionId, QList<std::shared_ptr<NodeInboxAPI>> clients, HostAccess host,
                        QThreadPool* pool)
{
    if (!host || !host())
        co_return;
    if (!pool)
        pool = QThreadPool::globalInstance();
    for (const std::shared_ptr<NodeInboxAPI>& client : clients) {
        const auto read = [client, sessionId] { return client->sessionLog(sessionId); };
        NodeSessionLog log;
        try {
            log = co_await runOnPool(pool, read);
        } catch (...) {
            continue;
        }
        if (EngineHost* h = host())
            h->mergeServerEvents(taskId, log.events.value_or(QList<NodeSessionEvent>{}));
        co_return;
    }
}

} // namespace quillmer::ServerLog
