#include "namedTransportChooser.h"

namespace quillmer::bench {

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
