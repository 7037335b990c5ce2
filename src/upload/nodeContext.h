#pragma once

#include "node/nodeCapabilities.h"
#include "node/nodeTransport.h"

#include <QString>

#include <memory>

namespace quillmer {

class NodeInboxAPI;

// A node made ready for a delivery: its client (also kept by the engine per base), its
// capabilities as seen through that base, the chosen transport and the base that worked, and
// whether the node's "quic" transport was passed over because only TCP answered its probe.
struct NodeContext {
    std::shared_ptr<NodeInboxAPI> api;
    NodeCapabilities capabilities;
    NodeTransport transport;
    QString endpointKey;
    bool quicOverTcp = false;
};

} // namespace quillmer
