/*
 * Builds one event from a JSON record; only stage may stay unset, the other fields use the plain
 * getters.
 */
#include "node/nodeSessionEvent.h"

#include "base/json.h"

namespace quillmer {

NodeSessionEvent NodeSessionEvent::decode(const json::Reader& r)
{
    NodeSessionEvent e;
    e.ts = r.integer(u"ts");
    e.stage = r.optString(u"stage");
    e.code = r.string(u"code");
    e.message = r.string(u"message");
    return e;
}

} // namespace quillmer
