/*
 * Builds a session's log from a JSON record, using optional getters throughout and reading the
 * events as a list of NodeSessionEvent records.
 */
#include "node/nodeSessionLog.h"

#include "base/json.h"

namespace quillmer {

NodeSessionLog NodeSessionLog::decode(const json::Reader& r)
{
    NodeSessionLog l;
    l.ok = r.optBoolean(u"ok");
    l.session_id = r.optString(u"session_id");
    l.transport = r.optString(u"transport");
    l.state = r.optString(u"state");
    l.stage = r.optString(u"stage");
    l.error = r.optString(u"error");
    l.events = r.optRecords<NodeSessionEvent>(u"events");
    return l;
}

} // namespace quillmer
