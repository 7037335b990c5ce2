/*
 * Copies four text fields from a session's JSON, each kept optional, with no default or check of
 * its own.
 */
#include "node/sessionTransportInfo.h"

#include "base/json.h"

namespace quillmer {

SessionTransportInfo SessionTransportInfo::decode(const json::Reader& r)
{
    SessionTransportInfo t;
    t.name = r.optString(u"name");
    t.endpoint = r.optString(u"endpoint");
    t.chunk_path = r.optString(u"chunk_path");
    t.remote_path = r.optString(u"remote_path");
    return t;
}

} // namespace quillmer
