#include "upload/serverLog.h"

#include "node/nodeInboxAPI.h"
#include "node/poolTask.h"
#include "upload/engineHost.h"

namespace quillmer::ServerLog {

QCoro::Task<> fetchInto(QUuid taskId, QString sessionId, std::shared_ptr<NodeInboxAPI> client, HostAccess host,
                        QThreadPool* pool)
{
    if (!host || !host())
        co_return;
    if (!pool)
        pool = QThreadPool::globalInstance();
    const auto read = [client, sessionId] { return client->sessionLog(sessionId); };
    NodeSessionLog log;
    try {
        log = co_await runOnPool(pool, read);
    } catch (...) {
        co_return;
    }
    if (EngineHost* h = host())
        h->mergeServerEvents(taskId, log.events.value_or(QList<NodeSessionEvent>{}));
}

} // namespace quillmer::ServerLog
