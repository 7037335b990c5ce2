#pragma once

#include "node/nodeLimits.h"
#include "node/nodeTransport.h"

namespace quillmer {

// The reply of GET /v1/mac-inbox/capabilities.
struct NodeCapabilities {
    std::optional<bool> ok; // false fails the fetch with `message`; absent counts as success
    std::optional<qint64> protocol_version;
    std::optional<QString> node_id;
    std::optional<QString> server_version;
    std::optional<QString> tls_fingerprint_sha256; // becomes the client's pin when non-empty
    std::optional<QList<NodeTransport>> transports;
    std::optional<NodeLimits> limits;
    std::optional<QString> message;

    bool operator==(const NodeCapabilities&) const = default;

    static NodeCapabilities decode(const json::Reader& r);
};

} // namespace quillmer
