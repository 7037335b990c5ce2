/*
 * Builds an InboxSession from a JSON object, whether it came as a plain reply or as the data of a
 * stream event. Scalars are read directly through the reader, while the transport and the events
 * are decoded as nested records. EventStreamParser then looks at the state to tell whether a
 * snapshot is the last.
 */
#include "node/inboxSession.h"

#include "base/json.h"

namespace quillmer {

InboxSession InboxSession::decode(const json::Reader& r)
{
    InboxSession s;
    s.ok = r.optBoolean(u"ok");
    s.session_id = r.optString(u"session_id");
    s.state = r.optString(u"state");
    s.result = r.optString(u"result");
    s.stage = r.optString(u"stage");
    s.progress = r.optNumber(u"progress");
    s.chunk_size = r.optInteger(u"chunk_size");
    s.chunk_count = r.optInteger(u"chunk_count");
    // Both chunk lists skip odd scalar elements instead of failing the reply.
    s.received_chunks = LenientIntArray::optMember(r, u"received_chunks");
    s.missing_chunks = LenientIntArray::optMember(r, u"missing_chunks");
    s.received_bytes = r.optInteger(u"received_bytes");
    s.size_bytes = r.optInteger(u"size_bytes");
    s.parallel_granted = r.optInteger(u"parallel_granted");
    s.transport = r.optRecord<SessionTransportInfo>(u"transport");
    s.expires_at = r.optString(u"expires_at");
    s.material_id = r.optString(u"material_id");
    s.incoming_path = r.optString(u"incoming_path");
    s.error = r.optString(u"error");
    s.message = r.optString(u"message");
    s.events = r.optRecords<NodeSessionEvent>(u"events");
    s.updated_at = r.optString(u"updated_at");
    return s;
}

} // namespace quillmer
