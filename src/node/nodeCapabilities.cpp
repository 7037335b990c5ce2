/*
 * Decodes a node's capabilities reply into optional fields, with transports and limits as nested
 * records; acting on a false ok or on the fingerprint is left to the caller.
 */
#include "node/nodeCapabilities.h"

#include "base/json.h"

namespace quillmer {

NodeCapabilities NodeCapabilities::decode(const json::Reader& r)
{
    NodeCapabilities c;
    c.ok = r.optBoolean(u"ok");
    c.protocol_version = r.optInteger(u"protocol_version");
    c.node_id = r.optString(u"node_id");
    c.server_version = r.optString(u"server_version");
    c.tls_fingerprint_sha256 = r.optString(u"tls_fingerprint_sha256");
    c.transports = r.optRecords<NodeTransport>(u"transports");
    c.limits = r.optRecord<NodeLimits>(u"limits");
    c.message = r.optString(u"message");
    return c;
}

} // namespace quillmer
