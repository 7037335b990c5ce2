#pragma once

#include "node/nodeRequest.h"

#include <chrono>
#include <optional>

namespace quillmer {

class CancelToken;
class TLSPinningDelegate;

// The carrier of the node requests marked HTTP/3-capable (the "quic" transport's capabilities
// probe and chunk PUTs): a NodeInboxAPI is given one at creation. QuicCarrier sends over HTTP/3
// and falls back to TcpFallbackCarrier, which sends over HTTPS on TCP.
//
// send() blocks and is called from worker threads, several at once. It must apply the pin rule
// of `pins` (acceptsServerChain / acceptsFingerprint) during the handshake, before any request
// byte is sent, and throw NodeTransportError(refusedByPin) when it refuses the server. Other
// transport failures are best thrown as NodeTransportError of the matching kind; the node client
// maps them. A cancelled token ends the exchange with Cancelled.
class NodeCarrier {
public:
    struct Reply {
        qint64 status = 0; // 0 when the answer was not HTTP
        QByteArray body;
        // The request was meant for QUIC but went over the carrier's fall-back (HTTPS on TCP).
        bool overFallback = false;
    };

    virtual ~NodeCarrier() = default;
    virtual Reply send(const NodeRequest& request, const TLSPinningDelegate& pins, const CancelToken* cancel) = 0;
    // While requests to the host and port of `url` skip QUIC (it failed there a moment ago), the
    // moment they try it again; none when they try it now. Callable from any thread.
    virtual std::optional<std::chrono::steady_clock::time_point> quicBlockedUntil(const QUrl&) const
    {
        return std::nullopt;
    }
};

} // namespace quillmer
