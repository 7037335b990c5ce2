#include "linkBenchHost.h"

#include "node/nodeCapabilities.h"

namespace quillmer::bench {

void LinkBenchHost::updateTask(const QUuid& taskId, const std::function<void(SyncTask&)>& change)
{
    for (SyncTask& t : taskList) {
        if (t.id != taskId)
            continue;
        change(t);
        t.updatedAt = QDateTime::currentDateTimeUtc();
        if (afterUpdate)
            afterUpdate(t);
        return;
    }
}

const SyncTask* LinkBenchHost::task(const QUuid& id) const
{
    for (const SyncTask& t : taskList) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

QCoro::Task<std::optional<NodeTransport>> NamedTransportChooser::negotiate(QString, NodeCapabilities capabilities,
                                                                          std::shared_ptr<NodeInboxAPI>)
{
    for (const NodeTransport& transport : capabilities.transports.value_or(QList<NodeTransport>())) {
        if (transport.name == name)
            co_return transport;
    }
    co_return std::nullopt;
}

} // namespace quillmer::bench
