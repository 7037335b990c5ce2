/*
 * Returns the first offered transport whose name equals the `name` field, without asking the node
 * anything; an absent list and a list without a match both give a default Choice.
 */
#include "namedTransportChooser.h"

namespace quillmer::bench {

QCoro::Task<TransportChooser::Choice> NamedTransportChooser::negotiate(QString, NodeCapabilities capabilities,
                                                                       std::shared_ptr<NodeInboxAPI>)
{
    for (const NodeTransport& transport : capabilities.transports.value_or(QList<NodeTransport>())) {
        if (transport.name == name)
            co_return Choice{transport};
    }
    co_return Choice{};
}

} // namespace quillmer::bench
