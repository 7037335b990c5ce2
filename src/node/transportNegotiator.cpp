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

// How an answering transport ranks for the choice, smaller first: what its own carrier answered
// ("quic" over QUIC, "http2"), then "quic" that only TCP answered (chunks over HTTPS still rank
// above rsync), then "sftp". Within one tier the preference order of the candidates holds.
int tier(const QString& name, bool overTcp)
{
    if (overTcp)
        return 1;
    return name == QLatin1String("sftp") ? 2 : 0;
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

QCoro::Task<TransportNegotiator::Probes> TransportNegotiator::probeAll(QString nodeKey, NodeCapabilities capabilities,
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

// The choice among the candidates probed so far, in preference order, and how long it may be
// trusted: negotiate() and probeAll() choose through it alike.
class TransportNegotiator::Choosing {
public:
    explicit Choosing(QuicBlock quicBlock)
        : m_quicBlock(std::move(quicBlock))
    {
    }

    // Takes the probe of the candidate at `index` into account.
    void consider(qsizetype index, const NodeTransport& candidate, const Probed& probed)
    {
        noteQuicFailure(candidate, probed);
        if (!probed.ok)
            return;
        const int rank = tier(candidate.name, probed.overTcp);
        if (!m_chosen || rank < m_tier) {
            m_chosen = index;
            m_tier = rank;
        }
    }
    // Whether no candidate from `next` on can be chosen over the choice made so far.
    bool settled(const NodeTransport& next) const { return m_chosen && m_tier <= tier(next.name, false); }
    const std::optional<qsizetype>& chosen() const { return m_chosen; }
    // The choice to remember: until QUIC may be tried again when a "quic" candidate did not
    // answer over QUIC, for as long as the node offers it otherwise.
    Remembered remembered(const NodeTransport& chosen) const { return Remembered{chosen, m_retryQuicAt}; }

private:
    // A "quic" candidate that did not answer over QUIC may be tried again when the carrier's block
    // of QUIC for its endpoint ends (at once when there is none and only the fall-back answered).
    // A "quic" probe that failed while QUIC was not blocked (the node refused it, or answered an
    // error) notes nothing.
    void noteQuicFailure(const NodeTransport& candidate, const Probed& probed)
    {
        if (candidate.name != QLatin1String("quic") || (probed.ok && !probed.overTcp))
            return;
        std::optional<steady_clock::time_point> retry = m_quicBlock ? m_quicBlock(candidate.endpoint) : std::nullopt;
        if (!retry && probed.overTcp)
            retry = steady_clock::now();
        if (retry && (!m_retryQuicAt || *retry < *m_retryQuicAt))
            m_retryQuicAt = retry;
    }

    QuicBlock m_quicBlock;
    std::optional<qsizetype> m_chosen;
    int m_tier = 0;
    std::optional<steady_clock::time_point> m_retryQuicAt;
};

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
    const std::optional<NodeTransport> cached = cachedTransport(nodeKey);
    for (qsizetype i = 0; cached && i < candidates.size(); ++i) {
        if (candidates[i].name == cached->name && candidates[i].endpoint == cached->endpoint) {
            chosen = candidates[i];
            co_return chosen;
        }
    }
    // One candidate after another, until none of those left could be chosen over an answer.
    Choosing choosing(std::move(quicBlock));
    for (qsizetype i = 0; i < candidates.size() && !choosing.settled(candidates[i]); ++i) {
        auto probing = probe(candidates[i], fetch, kNegotiateProbeTimeout, rsyncPath);
        const Probed probed = co_await std::move(probing);
        choosing.consider(i, candidates[i], probed);
    }
    if (const std::optional<qsizetype> index = choosing.chosen()) {
        chosen = candidates[*index];
        cache->insert(nodeKey, choosing.remembered(*chosen));
    }
    co_return chosen;
}

QCoro::Task<TransportNegotiator::Probes> TransportNegotiator::probeAll(QString nodeKey, NodeCapabilities capabilities,
                                                                       CapabilitiesFetch fetch, double timeout,
                                                                       QuicBlock quicBlock)
{
    const QString rsyncPath = m_rsyncPath;
    const std::shared_ptr<Cache> cache = m_cache;
    const QList<NodeTransport> candidates = sortedCandidates(capabilities, rsyncPath);
    Probes probes;
    Choosing choosing(std::move(quicBlock));
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const bool settled = choosing.settled(candidates[i]);
        const auto started = steady_clock::now();
        auto probing = probe(candidates[i], fetch, timeout, rsyncPath);
        const Probed probed = co_await std::move(probing);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - started);
        // A candidate probed only for the report, after the choice was settled, changes neither
        // the choice nor how long it is trusted: negotiate() would not have probed it.
        if (!settled)
            choosing.consider(i, candidates[i], probed);
        probes.results.append(
            ProbeResult{candidates[i], probed.ok, std::max<qint64>(0, elapsed.count()), probed.detail, probed.overTcp});
    }
    probes.chosen = choosing.chosen();
    if (probes.chosen)
        cache->insert(nodeKey, choosing.remembered(candidates[*probes.chosen]));
    else
        cache->remove(nodeKey);
    co_return probes;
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
        // A "quic" transport that only TCP answered is usable, over HTTPS on TCP: said beside it.
        if (overFallback && transport.name == QLatin1String("quic"))
            co_return Probed{true, quicOverTcpDetail, true};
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

std::optional<NodeTransport> TransportNegotiator::cachedTransport(const QString& nodeKey) const
{
    const auto found = m_cache->constFind(nodeKey);
    if (found == m_cache->constEnd() || (found->until && steady_clock::now() >= *found->until))
        return std::nullopt;
    return found->transport;
}

} // namespace quillmer
