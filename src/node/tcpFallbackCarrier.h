#pragma once

#include "node/nodeCarrier.h"

namespace quillmer {

// What an HTTP/3-capable request does when QUIC cannot be used: the same request over HTTPS on
// TCP (the one-shot HTTP/1.1 client), with the pin rule of the general-purpose stack: a set pin
// admits only its certificate and refuses a plain "http" endpoint before sending anything, no pin
// admits any and learns nothing. QuicCarrier falls back to it.
class TcpFallbackCarrier final : public NodeCarrier {
public:
    Reply send(const NodeRequest& request, const TLSPinningDelegate& pins, const CancelToken* cancel) override;
};

} // namespace quillmer
