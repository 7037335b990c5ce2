#pragma once

#include "node/nodeTransport.h"
#include "node/transportNegotiator.h"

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
    // can use, in preference order, with the one chosen for the node by the rule negotiate()
    // follows, remembered as negotiate() would remember it (or the node forgotten when none
    // answered); forgetting every node; and the transports this machine can use.
    using ProbeResult = TransportNegotiator::ProbeResult;
    using Probes = TransportNegotiator::Probes;
    virtual QCoro::Task<Probes> probeAll(QString nodeKey, NodeCapabilities capabilities,
                                         std::shared_ptr<NodeInboxAPI> api, double timeout) = 0;
    virtual void forgetAll() = 0;
    virtual QSet<QString> supportedTransports() const = 0;
};

} // namespace quillmer
