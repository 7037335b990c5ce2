#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace quillmer {

class NodeInboxAPI;
struct NodeCapabilities;
struct NodeTransport;

// Chooses the transport for a node and remembers the choice per node key (the control base the
// node was reached on). The engine forgets a node's choice when a new ticket arrives and when an
// rsync delivery to it failed.
class TransportChooser {
public:
    virtual ~TransportChooser() = default;

    // One of the offered transports, probing through `api` as needed; none when none works.
    virtual QCoro::Task<std::optional<NodeTransport>> negotiate(QString nodeKey, NodeCapabilities capabilities,
                                                               std::shared_ptr<NodeInboxAPI> api) = 0;
    virtual void forget(const QString& nodeKey) = 0;
};

} // namespace quillmer
