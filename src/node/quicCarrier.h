#pragma once

#include "node/nodeCarrier.h"
#include "node/tcpFallbackCarrier.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

namespace quillmer {

// Carries the "quic" transport's requests over HTTP/3 (our ngtcp2/nghttp3 client), with the
// pin of the node client checked in the TLS handshake. When QUIC cannot be set up before any
// request byte is sent (UDP blocked or refused, no "h3", handshake timed out) the request goes
// over HTTPS on TCP instead, with the remaining time; a refused pin never falls back; a plain
// "http" URL goes over TCP at once. Each
// request logs which of the two carried it (category "quillmer.node.carrier"). After a
// fallback, requests to that host and port skip QUIC for a minute rather than each paying the
// handshake wait again.
class QuicCarrier final : public NodeCarrier {
public:
    // `handshakeLimit` bounds the QUIC handshake; it is further capped at half the request's
    // time-out so that a fallback keeps time of its own.
    explicit QuicCarrier(std::chrono::milliseconds handshakeLimit = std::chrono::seconds(3));

    Reply send(const NodeRequest& request, const TLSPinningDelegate& pins, const CancelToken* cancel) override;

private:
    bool quicLooksBlocked(const QString& origin) const;
    void rememberBlocked(const QString& origin);

    std::chrono::milliseconds m_handshakeLimit;
    TcpFallbackCarrier m_fallback;
    mutable std::mutex m_lock;
    QHash<QString, std::chrono::steady_clock::time_point> m_blockedUntil;
};

} // namespace quillmer
