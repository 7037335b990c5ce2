#include "upload/negotiatorChooser.h"

#include "node/nodeInboxAPI.h"

namespace quillmer {

NegotiatorChooser::NegotiatorChooser(QString rsyncPath)
    : m_negotiator(std::move(rsyncPath))
{
}

namespace {

// The node client's capabilities fetch, noting in `overTcp` the endpoint of a "quic" probe that
// only the fall-back over TCP answered.
QCoro::Task<bool> fetchNoting(TransportNegotiator::CapabilitiesFetch fetch, std::shared_ptr<QSet<QString>> overTcp,
                              QString base, QString transportName, double timeout)
{
    QCoro::Task<bool> fetching = fetch(base, transportName, timeout);
    const bool overFallback = co_await std::move(fetching);
    if (overFallback && transportName == QLatin1String("quic"))
        overTcp->insert(base);
    co_return overFallback;
}

} // namespace

QCoro::Task<TransportChooser::Choice> NegotiatorChooser::negotiate(QString nodeKey, NodeCapabilities capabilities,
                                                                   std::shared_ptr<NodeInboxAPI> api)
{
    auto overTcp = std::make_shared<QSet<QString>>();
    TransportNegotiator::CapabilitiesFetch fetch = [inner = TransportNegotiator::fetchThrough(api),
                                                    overTcp](QString base, QString transportName, double timeout) {
        return fetchNoting(inner, overTcp, std::move(base), std::move(transportName), timeout);
    };
    // The call is made outside the co_await: g++ 12 destroys temporaries made inside one twice.
    QCoro::Task<std::optional<NodeTransport>> chosen = m_negotiator.negotiate(nodeKey, capabilities, fetch,
                                                                              TransportNegotiator::quicBlockOf(api));
    std::optional<NodeTransport> transport = co_await std::move(chosen);
    // A "quic" transport goes over TCP when only TCP answered its probe, or while the carrier
    // keeps QUIC blocked for it (a choice remembered from such a probe); any other choice says
    // whether a "quic" transport was passed over for TCP answering its probe.
    bool quicOverTcp = !overTcp->isEmpty();
    if (transport && transport->name == u"quic")
        quicOverTcp = overTcp->contains(transport->endpoint) || api->quicBlockedUntil(transport->endpoint).has_value();
    co_return Choice{std::move(transport), quicOverTcp};
}

QSet<QString> NegotiatorChooser::supportedTransports() const
{
    return m_negotiator.supportedTransports();
}

} // namespace quillmer
