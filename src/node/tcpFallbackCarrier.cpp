/*
 * Sends one request through the one-shot HTTP client and returns just its status and body. The pin
 * check is made first and handed to the client as a callback.
 */
#include "node/tcpFallbackCarrier.h"

#include "node/nodeInboxNW.h"
#include "node/nodeTransportError.h"
#include "node/tlsPinningDelegate.h"

namespace quillmer {

NodeCarrier::Reply TcpFallbackCarrier::send(const NodeRequest& request, const TLSPinningDelegate& pins,
                                            const CancelToken* cancel)
{
    // A plain endpoint of a pinned node is refused here, before anything is sent.
    const auto checkPin = pins.guardRequest(request.url);
    // Client errors are translated so that callers handle one error type. guardRequest() stays
    // outside, as it already throws NodeTransportError.
    try {
        const auto response = NodeInboxNW::request(request.url, QString::fromUtf8(request.methodOrGet()),
                                                   request.headers, request.bodyOrNone(), request.timeoutSeconds(),
                                                   std::nullopt, checkPin, cancel);
        return {response.status, response.body};
    } catch (const NodeInboxNW::NWClientError& e) {
        throw NodeTransportError::fromClientError(e);
    }
}

} // namespace quillmer
