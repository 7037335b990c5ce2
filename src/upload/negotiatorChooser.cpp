#include "upload/negotiatorChooser.h"

namespace quillmer {

NegotiatorChooser::NegotiatorChooser(QString rsyncPath)
    : m_negotiator(std::move(rsyncPath))
{
}

QCoro::Task<std::optional<NodeTransport>> NegotiatorChooser::negotiate(QString nodeKey, NodeCapabilities capabilities,
                                                                       std::shared_ptr<NodeInboxAPI> api)
{
    // The call is made outside the co_await: g++ 12 destroys temporaries made inside one twice.
    QCoro::Task<std::optional<NodeTransport>> chosen = m_negotiator.negotiate(nodeKey, capabilities, api);
    co_return co_await std::move(chosen);
}

QCoro::Task<QList<TransportChooser::ProbeResult>> NegotiatorChooser::probeAll(QString nodeKey,
                                                                              NodeCapabilities capabilities,
                                                                              std::shared_ptr<NodeInboxAPI> api,
                                                                              double timeout)
{
    QCoro::Task<QList<TransportNegotiator::ProbeResult>> probing = m_negotiator.probeAll(nodeKey, capabilities, api,
                                                                                         timeout);
    const QList<TransportNegotiator::ProbeResult> probed = co_await std::move(probing);
    QList<ProbeResult> results;
    for (const TransportNegotiator::ProbeResult& result : probed)
        results.append({result.transport, result.ok, result.latencyMs, result.detail});
    co_return results;
}

QSet<QString> NegotiatorChooser::supportedTransports() const
{
    return m_negotiator.supportedTransports();
}

} // namespace quillmer
