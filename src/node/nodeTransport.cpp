/*
 * Fills one offered transport from a JSON record: name, priority and endpoint use the plain
 * getters, while the other fields may stay unset.
 */
#include "node/nodeTransport.h"

#include "base/json.h"

namespace quillmer {

NodeTransport NodeTransport::decode(const json::Reader& r)
{
    NodeTransport t;
    t.name = r.string(u"name");
    t.priority = r.integer(u"priority");
    t.endpoint = r.string(u"endpoint");
    t.features = r.optStrings(u"features");
    t.max_parallel = r.optInteger(u"max_parallel");
    t.chunk_size = r.optInteger(u"chunk_size");
    t.staging_dir = r.optString(u"staging_dir");
    return t;
}

} // namespace quillmer
