#pragma once

#include "node/transportNegotiator.h"
#include "upload/transportChooser.h"

namespace quillmer {

// The engine's transport chooser over the node layer's TransportNegotiator: its preference
// order, probes and per-node memory.
class NegotiatorChooser : public TransportChooser {
public:
    // `rsyncPath` decides whether "sftp" is usable on this machine.
    explicit NegotiatorChooser(QString rsyncPath = TransportNegotiator::defaultRsyncPath);

    QCoro::Task<Choice> negotiate(QString nodeKey, NodeCapabilities capabilities,
                                  std::shared_ptr<NodeInboxAPI> api) override;
    void forget(const QString& nodeKey) override { m_negotiator.forget(nodeKey); }
    QCoro::Task<Probes> probeAll(QString nodeKey, NodeCapabilities capabilities, std::shared_ptr<NodeInboxAPI> api,
                                 double timeout) override
    {
        return m_negotiator.probeAll(std::move(nodeKey), std::move(capabilities), std::move(api), timeout);
    }
    void forgetAll() override { m_negotiator.forgetAll(); }
    QSet<QString> supportedTransports() const override;

    const TransportNegotiator& negotiator() const { return m_negotiator; }

private:
    TransportNegotiator m_negotiator;
};

} // namespace quillmer
