#include "node/transportNegotiator.h"

#include "base/errorText.h"
#include "node/nodeConnection.h"
#include "node/nodeInboxAPI.h"
#include "node/nwClientError.h"
#include "node/poolTask.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace quillmer {

namespace {

using std::chrono::steady_clock;

constexpr double kNegotiateProbeTimeout = 3.0;

int rank(const QString& name)
{
    if (name == QLatin1String("quic"))
        return 0;
    if (name == QLatin1String("http2"))
        return 1;
    return 2;
}

bool rsyncUsable(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QCoro::Task<bool> fetchOffThread(std::shared_ptr<NodeInboxAPI> api, QString base, QString transportName, double timeout)
{
    return runOnPool(QThreadPool::globalInstance(),
                     [api = std::move(api), base = std::move(base), transportName = std::move(transportName), timeout] {
                         // A client of its own for this one request: its count of fall-backs
                         // is this request's alone, whatever else the node's client sends.
                         const std::shared_ptr<NodeInboxAPI> probe = api->withRequestDebug(api->onRequestDebug());
                         probe->fetchCapabilities(base, transportName, timeout);
                         return probe->carrierFallbacks() > 0;
                     });
}

} // namespace

TransportNegotiator::CapabilitiesFetch TransportNegotiator::fetchThrough(std::shared_ptr<NodeInboxAPI> api)
{
    return [api = std::move(api)](QString base, QString transportName, double timeout) {
        return fetchOffThread(api, std::move(base), std::move(transportName), timeout);
    };
}

TransportNegotiator::QuicBlock TransportNegotiator::quicBlockOf(std::shared_ptr<NodeInboxAPI> api)
{
    return [api = std::move(api)](const QString& endpoint) { return api->quicBlockedUntil(endpoint); };
}

QCoro::Task<std::optional<NodeTransport>> TransportNegotiator::negotiate(QString nodeKey, NodeCapabilities capabilities,
                                                                         std::shared_ptr<NodeInboxAPI> api)
{
    QuicBlock quicBlock = quicBlockOf(api);
    return negotiate(std::move(nodeKey), std::move(capabilities), fetchThrough(std::move(api)), std::move(quicBlock));
}

QCoro::Task<QList<TransportNegotiator::ProbeResult>> TransportNegotiator::probeAll(QString nodeKey,
                                                                                   NodeCapabilities capabilities,
                                                                                   std::shared_ptr<NodeInboxAPI> api,
                                                                                   double timeout)
{
    QuicBlock quicBlock = quicBlockOf(api);
    return probeAll(std::move(nodeKey), std::move(capabilities), fetchThrough(std::move(api)), timeout,
                    std::move(quicBlock));
}

TransportNegotiator::TransportNegotiator(QString rsyncPath)
    : m_rsyncPath(std::move(rsyncPath))
{
}

QSet<QString> TransportNegotiator::clientSupportedTransports(const QString& rsyncPath)
{
    QSet<QString> names{QStringLiteral("http2"), QStringLiteral("quic")};
    if (rsyncUsable(rsyncPath))
        names.insert(QStringLiteral("sftp"));
    return names;
}

QList<NodeTransport> TransportNegotiator::sortedCandidates(const NodeCapabilities& capabilities,
                                                           const QString& rsyncPath)
{
    const QSet<QString> supported = clientSupportedTransports(rsyncPath);
    QList<NodeTransport> candidates;
    for (const NodeTransport& transport : capabilities.transports.value_or(QList<NodeTransport>()))
        if (supported.contains(transport.name))
            candidates.append(transport);
    std::stable_sort(candidates.begin(), candidates.end(), [](const NodeTransport& a, const NodeTransport& b) {
        const int ra = rank(a.name);
        const int rb = rank(b.name);
        return ra != rb ? ra < rb : a.priority < b.priority;
    });
    return candidates;
}

void TransportNegotiator::noteQuicFailure(std::optional<steady_clock::time_point>& retryQuicAt,
                                          const NodeTransport& candidate, const Probed& probed,
                                          const QuicBlock& quicBlock)
{
    if (probed.ok || candidate.name != QLatin1String("quic"))
        return;
    std::optional<steady_clock::time_point> retry = quicBlock ? quicBlock(candidate.endpoint) : std::nullopt;
    if (!retry && probed.quicOverTcp)
        retry = steady_clock::now();
    if (retry && (!retryQuicAt || *retry < *retryQuicAt))
        retryQuicAt = retry;
}

QCoro::Task<std::optional<NodeTransport>> TransportNegotiator::negotiate(QString nodeKey, NodeCapabilities capabilities,
                                                                         CapabilitiesFetch fetch, QuicBlock quicBlock)
{
    // Nothing of `this` is used after the first wait: the negotiator may be gone by then.
    const QString rsyncPath = m_rsyncPath;
    const std::shared_ptr<Cache> cache = m_cache;
    const QList<NodeTransport> candidates = sortedCandidates(capabilities, rsyncPath);
    std::optional<NodeTransport> chosen;
    if (candidates.isEmpty())
        co_return chosen;
    const std::optional<QString> cached = cachedTransport(nodeKey);
    for (qsizetype i = 0; cached && i < candidates.size(); ++i) {
        if (candidates[i].name == *cached) {
            chosen = candidates[i];
            co_return chosen;
        }
    }
    std::optional<steady_clock::time_point> retryQuicAt;
    // The first "quic" transport that only the fall-back over TCP answered: taken when no "http2"
    // candidate answers, before "sftp" is tried (chunks over HTTPS rank above rsync).
    std::optional<NodeTransport> overTcp;
    for (qsizetype i = 0; i < candidates.size() && !chosen; ++i) {
        NodeTransport candidate = candidates[i];
        if (overTcp && candidate.name == QLatin1String("sftp"))
            break;
        auto probing = probe(candidate, fetch, kNegotiateProbeTimeout, rsyncPath);
        const Probed probed = co_await std::move(probing);
        noteQuicFailure(retryQuicAt, candidate, probed, quicBlock);
        if (probed.ok)
            chosen = std::move(candidate);
        else if (probed.quicOverTcp && !overTcp)
            overTcp = std::move(candidate);
    }
    if (!chosen)
        chosen = overTcp;
    if (chosen)
        cache->insert(nodeKey, Remembered{chosen->name, retryQuicAt});
    co_return chosen;
}

QCoro::Task<QList<TransportNegotiator::ProbeResult>> TransportNegotiator::probeAll(QString nodeKey,
                                                                                   NodeCapabilities capabilities,
                                                                                   CapabilitiesFetch fetch,
                                                                                   double timeout, QuicBlock quicBlock)
{
    const QString rsyncPath = m_rsyncPath;
    const std::shared_ptr<Cache> cache = m_cache;
    const QList<NodeTransport> candidates = sortedCandidates(capabilities, rsyncPath);
    QList<ProbeResult> results;
    std::optional<steady_clock::time_point> retryQuicAt;
    std::optional<QString> overTcp;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        NodeTransport candidate = candidates[i];
        const auto started = steady_clock::now();
        auto probing = probe(candidate, fetch, timeout, rsyncPath);
        const Probed probed = co_await std::move(probing);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - started);
        noteQuicFailure(retryQuicAt, candidate, probed, quicBlock);
        if (probed.quicOverTcp && !overTcp)
            overTcp = candidate.name;
        ProbeResult result;
        result.transport = std::move(candidate);
        result.ok = probed.ok;
        result.latencyMs = std::max<qint64>(0, elapsed.count());
        result.detail = probed.detail;
        results.append(std::move(result));
    }
    // As in negotiate(): a "quic" transport that only TCP answered comes before "sftp".
    const auto answered = std::find_if(results.cbegin(), results.cend(), [&overTcp](const ProbeResult& r) {
        return r.ok && !(overTcp && r.transport.name == QLatin1String("sftp"));
    });
    if (answered != results.cend())
        cache->insert(nodeKey, Remembered{answered->transport.name, retryQuicAt});
    else if (overTcp)
        cache->insert(nodeKey, Remembered{*overTcp, retryQuicAt});
    else
        cache->remove(nodeKey);
    co_return results;
}

QCoro::Task<std::pair<bool, std::optional<QString>>>
TransportNegotiator::probeDetailed(NodeTransport transport, CapabilitiesFetch fetch, double timeout, QString rsyncPath)
{
    auto probing = probe(std::move(transport), std::move(fetch), timeout, std::move(rsyncPath));
    const Probed probed = co_await std::move(probing);
    co_return std::pair<bool, std::optional<QString>>(probed.ok, probed.detail);
}

QCoro::Task<TransportNegotiator::Probed> TransportNegotiator::probe(NodeTransport transport, CapabilitiesFetch fetch,
                                                                    double timeout, QString rsyncPath)
{
    if (transport.name == QLatin1String("http2") || transport.name == QLatin1String("quic")) {
        std::optional<QString> failure;
        bool overFallback = false;
        try {
            auto fetched = fetch(transport.endpoint, transport.name, timeout);
            overFallback = co_await std::move(fetched);
        } catch (const std::exception&) {
            failure = errorText(std::current_exception());
        }
        if (failure)
            co_return Probed{false, failure, false};
        // Only what QUIC carried proves the "quic" transport; TCP answering proves "http2".
        if (overFallback && transport.name == QLatin1String("quic"))
            co_return Probed{false, quicOverTcpDetail, true};
        co_return Probed{true, std::nullopt, false};
    }
    if (transport.name == QLatin1String("sftp")) {
        const QUrl url(transport.endpoint);
        if (!rsyncUsable(rsyncPath) || !url.isValid() || url.host().isEmpty())
            co_return Probed{false, QStringLiteral("rsync 不可用或 endpoint 无效"), false};
        const QString host = url.host();
        const quint16 port = quint16(url.port(22));
        auto connecting = probeTCP(host, port, timeout);
        const bool reachable = co_await std::move(connecting);
        const QString where = QStringLiteral("TCP ") + host + QLatin1Char(':') + QString::number(port);
        co_return Probed{reachable, reachable ? where : where + QStringLiteral(" 不可达"), false};
    }
    co_return Probed{false, QStringLiteral("不支持的传输 ") + transport.name, false};
}

QCoro::Task<bool> TransportNegotiator::probeTCP(QString host, quint16 port, double timeout)
{
    // Not a coroutine itself: the blocking connect runs on the pool inside runOnPool().
    return runOnPool(QThreadPool::globalInstance(), [host = std::move(host), port, timeout] {
        NodeInboxNW::PinBox pins;
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::milliseconds(qint64(std::max(timeout, 0.0) * 1000));
        try {
            // Connecting is the whole probe; the connection closes as it goes out of scope.
            NodeInboxNW::NodeConnection connection(host, port, false, pins, deadline, nullptr);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    });
}

std::optional<QString> TransportNegotiator::cachedTransport(const QString& nodeKey) const
{
    const auto found = m_cache->constFind(nodeKey);
    if (found == m_cache->constEnd() || (found->until && steady_clock::now() >= *found->until))
        return std::nullopt;
    return found->name;
}

void TransportNegotiator::remember(const QString& nodeKey, const QString& transportName)
{
    const auto found = m_cache->constFind(nodeKey);
    if (found != m_cache->constEnd() && found->name == transportName)
        return;
    m_cache->insert(nodeKey, Remembered{transportName, std::nullopt});
}

} // namespace quillmer
