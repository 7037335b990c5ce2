#pragma once

#include "node/nodeCapabilities.h"
#include "node/nodeTransport.h"
#include "upload/ticketInfo.h"

#include <QString>

#include <memory>

namespace quillmer {

class NodeInboxAPI;

// A node made ready for a delivery: its client (also kept by the engine per base), its
// capabilities as seen through that base, the chosen transport, the base that worked, the ticket
// it was made ready with, and whether the node's "quic" transport was passed over because only
// TCP answered its probe. The ticket is a copy: the engine's own goes with its session, while a
// delivery under way keeps what its node was made ready with.
struct NodeContext {
    std::shared_ptr<NodeInboxAPI> api;
    NodeCapabilities capabilities;
    NodeTransport transport;
    QString endpointKey;
    TicketInfo ticket;
    bool quicOverTcp = false;
};

} // namespace quillmer
