/*
 * Reads a node's upload limits from a JSON record; each stays optional, so an unset limit remains
 * distinct from zero.
 */
#include "node/nodeLimits.h"

#include "base/json.h"

namespace quillmer {

NodeLimits NodeLimits::decode(const json::Reader& r)
{
    NodeLimits l;
    l.min_chunk_bytes = r.optInteger(u"min_chunk_bytes");
    l.max_chunk_bytes = r.optInteger(u"max_chunk_bytes");
    l.max_parallel = r.optInteger(u"max_parallel");
    l.session_ttl_sec = r.optInteger(u"session_ttl_sec");
    return l;
}

} // namespace quillmer
