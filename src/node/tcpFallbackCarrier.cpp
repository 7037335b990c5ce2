#include "node/tcpFallbackCarrier.h"

#include "node/nodeTransportError.h"
#include "node/tlsPinningDelegate.h"

namespace quillmer {

namespace {

NodeTransportError::Kind kindOf(const NodeInboxNW::NWClientError& e)
{
    using K = NodeInboxNW::NWClientError::Kind;
    switch (e.kind()) {
    case K::timeout:
        return NodeTransportError::Kind::timedOut;
    case K::connectFailed:
    case K::cancelled:
        return NodeTransportError::Kind::cannotConnect;
    case K::httpParse:
    case K::responseTooLarge:
        return NodeTransportError::Kind::badServerResponse;
    default:
        return NodeTransportError::Kind::other;
    }
}

} // namespace

NodeHttp3Carrier::Reply TcpFallbackCarrier::send(const NodeRequest& request, const TLSPinningDelegate& pins,
                                                 const CancelToken* cancel)
{
    const auto checkPin = [&pins](const QString& fingerprint) {
        if (!pins.acceptsFingerprint(fingerprint))
            throw NodeTransportError(NodeTransportError::Kind::refusedByPin, {});
    };
    try {
        const auto response = NodeInboxNW::request(request.url, request.method, request.headers, request.body,
                                                   request.timeout, std::nullopt, checkPin, cancel);
        return { response.status, response.body };
    } catch (const NodeInboxNW::NWClientError& e) {
        throw NodeTransportError(kindOf(e), e.description());
    }
}

} // namespace quillmer
