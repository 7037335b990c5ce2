#pragma once

#include "node/nodeCapabilities.h"
#include "upload/transportChooser.h"

namespace quillmer::bench {

// Takes the one transport the link benchmark measures at the moment, among those the node
// offers.
class NamedTransportChooser : public TransportChooser {
public:
    QCoro::Task<Choice> negotiate(QString nodeKey, NodeCapabilities capabilities,
                                  std::shared_ptr<NodeInboxAPI> api) override;
    void forget(const QString&) override {}
    QCoro::Task<Probes> probeAll(QString, NodeCapabilities, std::shared_ptr<NodeInboxAPI>, double) override
    {
        co_return Probes{};
    }
    void forgetAll() override {}
    QSet<QString> supportedTransports() const override
    {
        return {QStringLiteral("http2"), QStringLiteral("quic"), QStringLiteral("sftp")};
    }

    QString name;
};

} // namespace quillmer::bench
