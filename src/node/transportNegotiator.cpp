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

QCoro::Task<std::optional<NodeTransport>> TransportNegotiator::negotiate(QString nodeKey, NodeCapabilities capabilities,
                                                                         std::shared_ptr<NodeInboxAPI> api)
{
    return negotiate(std::move(nodeKey), std::move(capabilities), fetchThrough(std::move(api)));
}

QCoro::Task<QList<TransportNegotiator::ProbeResult>> TransportNegotiator::probeAll(QString nodeKey,
                                                                                   NodeCapabilities capabilities,
                                                                                   std::shared_ptr<NodeInboxAPI> api,
                                                                                   double timeout)
{
    return probeAll(std::move(nodeKey), std::move(capabilities), fetchThrough(std::move(api)), timeout);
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

QCoro::Task<std::optional<NodeTransport>> TransportNegotiator::negotiate(QString nodeKey, NodeCapabilities capabilities,
                                                                         CapabilitiesFetch fetch)
{
    // Nothing of `this` is used after the first wait: the negotiator may be gone by then.
    const QString rsyncPath = m_rsyncPath;
    const std::shared_ptr<QHash<QString, QString>> cache = m_cache;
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
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        NodeTransport candidate = candidates[i];
        auto probe = probeDetailed(candidate, fetch, kNegotiateProbeTimeout, rsyncPath);
        const std::pair<bool, std::optional<QString>> outcome = co_await std::move(probe);
        if (outcome.first) {
            cache->insert(nodeKey, candidate.name);
            chosen = std::move(candidate);
            co_return chosen;
        }
    }
    co_return chosen;
}

QCoro::Task<QList<TransportNegotiator::ProbeResult>>
TransportNegotiator::probeAll(QString nodeKey, NodeCapabilities capabilities, CapabilitiesFetch fetch, double timeout)
{
    const QString rsyncPath = m_rsyncPath;
    const std::shared_ptr<QHash<QString, QString>> cache = m_cache;
    const QList<NodeTransport> candidates = sortedCandidates(capabilities, rsyncPath);
    QList<ProbeResult> results;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        NodeTransport candidate = candidates[i];
        const auto started = std::chrono::steady_clock::now();
        auto probe = probeDetailed(candidate, fetch, timeout, rsyncPath);
        const std::pair<bool, std::optional<QString>> outcome = co_await std::move(probe);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                   - started);
        ProbeResult result;
        result.transport = std::move(candidate);
        result.ok = outcome.first;
        result.latencyMs = std::max<qint64>(0, elapsed.count());
        result.detail = outcome.second;
        results.append(std::move(result));
    }
    const auto answered = std::find_if(results.cbegin(), results.cend(), [](const ProbeResult& r) { return r.ok; });
    if (answered != results.cend())
        cache->insert(nodeKey, answered->transport.name);
    else
        cache->remove(nodeKey);
    co_return results;
}

QCoro::Task<std::pair<bool, std::optional<QString>>>
TransportNegotiator::probeDetailed(NodeTransport transport, CapabilitiesFetch fetch, double timeout, QString rsyncPath)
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
            co_return std::pair<bool, std::optional<QString>>(false, failure);
        // Only what QUIC carried proves the "quic" transport; TCP answering proves "http2".
        if (overFallback && transport.name == QLatin1String("quic"))
            co_return std::pair<bool, std::optional<QString>>(false, quicOverTcpDetail);
        co_return std::pair<bool, std::optional<QString>>(true, std::nullopt);
    }
    if (transport.name == QLatin1String("sftp")) {
        const QUrl url(transport.endpoint);
        if (!rsyncUsable(rsyncPath) || !url.isValid() || url.host().isEmpty())
            co_return std::pair<bool, std::optional<QString>>(false, QStringLiteral("rsync 不可用或 endpoint 无效"));
        const QString host = url.host();
        const quint16 port = quint16(url.port(22));
        auto probe = probeTCP(host, port, timeout);
        const bool reachable = co_await std::move(probe);
        const QString where = QStringLiteral("TCP ") + host + QLatin1Char(':') + QString::number(port);
        co_return std::pair<bool, std::optional<QString>>(reachable,
                                                          reachable ? where : where + QStringLiteral(" 不可达"));
    }
    co_return std::pair<bool, std::optional<QString>>(false, QStringLiteral("不支持的传输 ") + transport.name);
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
    return found == m_cache->constEnd() ? std::nullopt : std::optional<QString>(*found);
}

} // namespace quillmer
