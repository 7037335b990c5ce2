#pragma once

#include "node/nodeCarrier.h"
#include "node/tcpFallbackCarrier.h"
#include "platform/http3/http3SharedConnection.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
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
//
// A request whose connection dies after the handshake may have reached the node, so it fails
// (its caller's retry rules send it again) rather than going over TCP behind its caller's back.
// When QUIC keeps failing so where TCP may work (a middlebox that drops UDP after a while, a
// broken path MTU), the retries go over HTTPS on TCP: a request (method and URL) that has lost
// its connection twice goes over TCP when sent again, and once two connections to one host and
// port in a row were lost (with nothing answered, or on a path that stopped carrying data,
// whatever it answered before), all its requests do, for ten minutes. A request's own time-out,
// a reset stream or a malformed answer do not count: the connection lives on. A connection whose
// local address went away neither counts nor fails its requests: they go on a new connection.
// When such a time without QUIC ends, the count of lost connections starts afresh: one more loss
// does not give QUIC up again at once, and a request that lost its connection twice is sent over
// QUIC again. Such a request skips QUIC for at most that long even when its node was never given
// up on (another request was carried between its losses). A time without QUIC is never cut short
// by a shorter one decided while it runs.
//
// Requests with a body (the chunk PUTs) to one host and port share one QUIC connection
// (Http3SharedConnection), each a stream of it, as the platform stack keeps one connection per
// origin: one handshake and one congestion controller for the node instead of one per chunk,
// competing at the bottleneck. When that connection dies, it is opened again for the next
// request; the chunks it carried fail and are sent again by the engine. Requests without a body
// (the capabilities probe) each open a connection of their own, so a probe tells whether QUIC
// works now.
class QuicCarrier final : public NodeCarrier {
public:
    // `handshakeLimit` bounds the QUIC handshake; it is further capped at half the request's
    // time-out so that a fallback keeps time of its own. `stalledPathLimit` is how long a shared
    // connection may have request bytes out that no acknowledgement moves on before it counts
    // as a path that stopped carrying data. `failedBlock` is how long a host and port skip QUIC
    // after it could not be set up there, `brokenBlock` how long after its connections kept
    // being lost.
    explicit QuicCarrier(std::chrono::milliseconds handshakeLimit = std::chrono::seconds(3),
                         std::chrono::milliseconds stalledPathLimit = std::chrono::seconds(10),
                         std::chrono::milliseconds failedBlock = std::chrono::seconds(60),
                         std::chrono::milliseconds brokenBlock = std::chrono::seconds(600));

    Reply send(const NodeRequest& request, const TLSPinningDelegate& pins, const CancelToken* cancel) override;
    std::optional<std::chrono::steady_clock::time_point> quicBlockedUntil(const QUrl& url) const override;

private:
    // Whether requests to the origin skip QUIC now; a time without QUIC that has ended is
    // forgotten here, with every count of lost connections and requests of the origin.
    bool quicLooksBlocked(const QString& origin);
    // Requests to the origin skip QUIC for `howLong` from now, or longer when they already do.
    // Called with m_lock held.
    void blockLocked(const QString& origin, std::chrono::milliseconds howLong);
    void rememberBlocked(const QString& origin, std::chrono::milliseconds howLong);
    // Counts a request lost with its whole connection after the handshake.
    void countLostRequest(const QString& origin, const QString& what);
    // Counts a one-request connection lost after its handshake; true when QUIC is now given up
    // on for the origin.
    bool countLostConnection(const QString& origin);
    // True when the shared connection has now been lost often enough that QUIC is given up on
    // for the origin (said once per decision).
    bool blockAfterLostConnections(const QString& origin, const Http3SharedConnection& shared);
    void countCarried(const QString& origin, const QString& what);
    bool requestKeepsLosingQuic(const QString& what);
    // The origin's shared connection for `options` (its pin), made on first use.
    std::shared_ptr<Http3SharedConnection> sharedConnection(const QString& origin, const Http3ClientOptions& options);

    std::chrono::milliseconds m_handshakeLimit;
    std::chrono::milliseconds m_stalledPathLimit;
    std::chrono::milliseconds m_failedBlock;
    std::chrono::milliseconds m_brokenBlock;
    TcpFallbackCarrier m_fallback;
    mutable std::mutex m_lock;
    QHash<QString, std::chrono::steady_clock::time_point> m_blockedUntil;
    QHash<QString, int> m_lostInARow; // origin -> requests lost after the handshake since one carried
    // A request that lost its connection after the handshake: its origin, how often, and when last.
    struct LostRequest {
        QString origin;
        int times = 0;
        std::chrono::steady_clock::time_point last;
    };
    QHash<QString, LostRequest> m_lostRequests; // method and URL -> its losses
    // origin and pin -> the connection its requests with a body share
    QHash<QString, std::shared_ptr<Http3SharedConnection>> m_shared;
};

} // namespace quillmer
