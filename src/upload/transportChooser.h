#pragma once

#include "node/nodeTransport.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace quillmer {

class NodeInboxAPI;
struct NodeCapabilities;

// Chooses the transport for a node and remembers the choice per node key (the control base the
// node was reached on). The engine forgets a node's choice when a new ticket arrives and when an
// rsync delivery to it failed.
class TransportChooser {
public:
    virtual ~TransportChooser() = default;

    // What negotiate() found: one of the offered transports (none when none works), and whether
    // QUIC failed where TCP answered: a "quic" transport was passed over because only the QUIC
    // carrier's fall-back (HTTPS on TCP) answered its probe, or, when the chosen transport is
    // "quic" itself, its requests go over that fall-back (no other transport answered).
    struct Choice {
        std::optional<NodeTransport> transport;
        bool quicOverTcp = false;
    };
    // Probes through `api` as needed.
    virtual QCoro::Task<Choice> negotiate(QString nodeKey, NodeCapabilities capabilities,
                                          std::shared_ptr<NodeInboxAPI> api) = 0;
    virtual void forget(const QString& nodeKey) = 0;

    // What the link probe needs besides: one probe of every transport of the node this machine
    // can use, in preference order, remembering the first that answered (or forgetting the node);
    // forgetting every node; remembering a choice; and the transports this machine can use.
    struct ProbeResult {
        NodeTransport transport;
        bool ok = false;
        qint64 latencyMs = 0;
        std::optional<QString> detail;
    };
    virtual QCoro::Task<QList<ProbeResult>> probeAll(QString nodeKey, NodeCapabilities capabilities,
                                                     std::shared_ptr<NodeInboxAPI> api, double timeout) = 0;
    virtual void forgetAll() = 0;
    virtual void remember(const QString& nodeKey, const QString& transportName) = 0;
    virtual QSet<QString> supportedTransports() const = 0;
};

} // namespace quillmer
