#pragma once

#include "net/httpRequest.h"

#include <optional>

namespace quillmer {

// One node request as the node client builds it, before a carrier sends it: the common request
// record and whether it may go over HTTP/3.
struct NodeRequest : HttpRequest {
    // Only the capabilities fetch and the chunk PUT of the "quic" transport set this: they go
    // through the HTTP/3 carrier; everything else goes through the one-shot HTTP/1.1 client.
    bool http3Capable = false;

    // The body as the one-shot HTTP/1.1 client takes it: none when empty.
    std::optional<QByteArray> bodyOrNone() const
    {
        return body.isEmpty() ? std::nullopt : std::optional<QByteArray>(body);
    }
};

} // namespace quillmer
