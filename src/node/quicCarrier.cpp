#include "node/quicCarrier.h"

#include "base/cancelToken.h"
#include "node/nodeTransportError.h"
#include "node/tlsPinningDelegate.h"
#include "platform/http3/http3Client.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcNodeCarrier, "quillmer.node.carrier")

namespace quillmer {

namespace {

using namespace std::chrono;
using Kind = Http3Error::Kind;

// A failure that leaves the request unsent and says nothing against the server's identity.
bool allowsFallback(const Http3Error& error)
{
    if (error.requestSent())
        return false;
    switch (error.kind()) {
    case Kind::timedOut:
    case Kind::handshakeFailed:
    case Kind::networkFailed:
    case Kind::connectionClosed:
    case Kind::pathStalled: // waited on a connection whose path stopped carrying data
    case Kind::pathChanged: // handed to new connections as often as it may be
        return true;
    default:
        return false;
    }
}

// A request lost with its whole connection past the handshake: the path or the node failed QUIC,
// not the request. Its own time-out, a stream reset, a malformed response, an HTTP error or a
// refused pin say nothing about the path; nor does a local address that went away (the next
// connection leaves from the new one).
bool lostWithItsConnection(const Http3Error& error)
{
    return error.connectionLost() && error.kind() != Kind::pathChanged && error.kind() != Kind::cancelled;
}

} // namespace

constexpr int kLostBeforeFallback = 2;
constexpr qsizetype kMostRememberedRequests = 1024;
constexpr milliseconds kWholeRequestLimit{3600 * 1000};

QuicCarrier::QuicCarrier(milliseconds handshakeLimit, milliseconds stalledPathLimit, milliseconds failedBlock,
                         milliseconds brokenBlock)
    : m_handshakeLimit(handshakeLimit)
    , m_stalledPathLimit(stalledPathLimit)
    , m_failedBlock(failedBlock)
    , m_brokenBlock(brokenBlock)
{
}

std::optional<steady_clock::time_point> QuicCarrier::quicBlockedUntil(const QUrl& url) const
{
    if (url.scheme() != QLatin1String("https"))
        return std::nullopt;
    const QString origin = url.host() + QLatin1Char(':') + QString::number(url.port(443));
    std::lock_guard lock(m_lock);
    const auto found = m_blockedUntil.constFind(origin);
    if (found == m_blockedUntil.constEnd() || steady_clock::now() >= *found)
        return std::nullopt;
    return *found;
}

bool QuicCarrier::quicLooksBlocked(const QString& origin)
{
    std::lock_guard lock(m_lock);
    const auto found = m_blockedUntil.constFind(origin);
    if (found == m_blockedUntil.constEnd())
        return false;
    if (steady_clock::now() < *found)
        return true;
    // The time without QUIC is over: the losses that led to it are not held against the next
    // connection, nor against a request that lost its own.
    m_blockedUntil.erase(found);
    m_lostInARow.remove(origin);
    m_lostRequests.removeIf([&origin](QHash<QString, LostRequest>::iterator lost) { return lost->origin == origin; });
    const QString prefix = origin + QLatin1Char(' ');
    for (auto it = m_shared.cbegin(); it != m_shared.cend(); ++it) {
        if (it.key().startsWith(prefix))
            it.value()->forgetLostConnections();
    }
    return false;
}

void QuicCarrier::blockLocked(const QString& origin, milliseconds howLong)
{
    const auto until = steady_clock::now() + howLong;
    auto& blocked = m_blockedUntil[origin];
    blocked = std::max(blocked, until);
}

void QuicCarrier::rememberBlocked(const QString& origin, milliseconds howLong)
{
    std::lock_guard lock(m_lock);
    blockLocked(origin, howLong);
}

void QuicCarrier::countLostRequest(const QString& origin, const QString& what)
{
    std::lock_guard lock(m_lock);
    // Requests that never come again (the upload gave up) must not pile up.
    if (m_lostRequests.size() > kMostRememberedRequests)
        m_lostRequests.clear();
    LostRequest& lost = m_lostRequests[what];
    lost.origin = origin;
    ++lost.times;
    lost.last = steady_clock::now();
}

bool QuicCarrier::countLostConnection(const QString& origin)
{
    std::lock_guard lock(m_lock);
    int& lost = m_lostInARow[origin];
    if (++lost < kLostBeforeFallback)
        return false;
    lost = 0;
    blockLocked(origin, m_brokenBlock);
    return true;
}

bool QuicCarrier::blockAfterLostConnections(const QString& origin, const Http3SharedConnection& shared)
{
    if (shared.connectionsLostInARow() < kLostBeforeFallback)
        return false;
    std::lock_guard lock(m_lock);
    const auto found = m_blockedUntil.constFind(origin);
    // Another request on the same dead connection may have said so already; a shorter time
    // without QUIC in force (a handshake that failed meanwhile) is made as long.
    const bool said = found != m_blockedUntil.constEnd() && steady_clock::now() < *found;
    blockLocked(origin, m_brokenBlock);
    return !said;
}

void QuicCarrier::countCarried(const QString& origin, const QString& what)
{
    std::lock_guard lock(m_lock);
    m_lostInARow.remove(origin);
    m_lostRequests.remove(what);
}

std::shared_ptr<Http3SharedConnection> QuicCarrier::sharedConnection(const QString& origin,
                                                                     const Http3ClientOptions& options)
{
    const QString key = origin + QLatin1Char(' ') + options.pinnedFingerprintHex.value_or(QString()).toLower();
    std::lock_guard lock(m_lock);
    std::shared_ptr<Http3SharedConnection>& shared = m_shared[key];
    if (!shared)
        shared = std::make_shared<Http3SharedConnection>(options);
    return shared;
}

bool QuicCarrier::requestKeepsLosingQuic(const QString& what)
{
    std::lock_guard lock(m_lock);
    const auto found = m_lostRequests.constFind(what);
    if (found == m_lostRequests.constEnd() || found->times < kLostBeforeFallback)
        return false;
    if (steady_clock::now() < found->last + m_brokenBlock)
        return true;
    m_lostRequests.erase(found);
    return false;
}

NodeCarrier::Reply QuicCarrier::send(const NodeRequest& request, const TLSPinningDelegate& pins,
                                     const CancelToken* cancel)
{
    const auto started = steady_clock::now();
    // A request's time-out is how long it may go without bytes moving (no time-out of its own
    // means 120 s), within an hour for the whole request: a slow link that keeps moving is not
    // cut off, and a silent node is given up on.
    const milliseconds limit = request.timeout > 0ms ? request.timeout : milliseconds(120s);
    const milliseconds timeout = std::max(limit, 1ms);

    Http3Request h3 = Http3Request::from(request);
    h3.idleTimeout = timeout;
    h3.timeout = std::max<milliseconds>(kWholeRequestLimit, timeout);

    Http3ClientOptions options;
    options.pinnedFingerprintHex = pins.pinnedFingerprintHex();
    options.handshakeTimeout = std::min(m_handshakeLimit, timeout / 2);
    options.stalledPathLimit = m_stalledPathLimit;

    const QString what = QString::fromUtf8(request.methodOrGet()) + QLatin1Char(' ') + request.url.toString();
    const QString origin = request.url.host() + QLatin1Char(':') + QString::number(request.url.port(443));
    if (request.url.scheme() != QLatin1String("https")) {
        // QUIC is TLS only; a plain endpoint is reached the way the platform stack would.
        qCInfo(lcNodeCarrier).noquote() << what << "is not https, so it skips QUIC";
    } else if (quicLooksBlocked(origin)) {
        qCInfo(lcNodeCarrier).noquote() << what << "skips QUIC, which failed for" << origin << "a moment ago";
    } else if (requestKeepsLosingQuic(what)) {
        qCInfo(lcNodeCarrier).noquote() << what << "skips QUIC, which lost its connection twice";
    } else {
        // Each request's own limits are its stream's; the shared connection's handshake is
        // bounded by the carrier's limit alone (a chunk's time-out is minutes).
        std::shared_ptr<Http3SharedConnection> shared;
        if (!request.body.isEmpty()) {
            Http3ClientOptions sharedOptions = options;
            sharedOptions.handshakeTimeout = m_handshakeLimit;
            shared = sharedConnection(origin, sharedOptions);
        }
        try {
            const Http3Response response = shared ? shared->send(std::move(h3), cancel)
                                                  : Http3Client(options).send(std::move(h3), cancel);
            countCarried(origin, what);
            qCInfo(lcNodeCarrier).noquote() << what << "carried over HTTP/3 (QUIC), status" << response.status;
            return {response.status, response.body};
        } catch (const Http3Error& error) {
            if (error.kind() == Kind::cancelled)
                throw Cancelled();
            // One dead shared connection fails every request on it: requests count one by one,
            // the origin by connections.
            bool originLost = false;
            if (lostWithItsConnection(error)) {
                countLostRequest(origin, what);
                originLost = shared ? blockAfterLostConnections(origin, *shared) : countLostConnection(origin);
            }
            if (originLost) {
                qCInfo(lcNodeCarrier).noquote()
                    << what << "lost its QUIC connection (" << error.description() << "), again; requests to" << origin
                    << "go over HTTPS on TCP for a while";
            }
            if (!allowsFallback(error))
                throw NodeTransportError::fromHttp3Error(error);
            rememberBlocked(origin, m_failedBlock);
            qCInfo(lcNodeCarrier).noquote()
                << what << "could not use QUIC (" << error.description() << "); falling back to HTTPS over TCP";
        }
    }

    NodeRequest overTcp = request;
    const auto spent = duration_cast<milliseconds>(steady_clock::now() - started);
    overTcp.timeout = std::max(limit - spent, milliseconds(1s));
    Reply reply = m_fallback.send(overTcp, pins, cancel);
    reply.overFallback = request.url.scheme() == QLatin1String("https");
    qCInfo(lcNodeCarrier).noquote() << what << "carried over HTTPS on TCP (fallback), status" << reply.status;
    return reply;
}

} // namespace quillmer
