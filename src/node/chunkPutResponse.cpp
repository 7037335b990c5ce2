/*
 * Copies the members of a chunk PUT's JSON reply into a ChunkPutResponse, one optional read per
 * field, without judging whether the values agree.
 */
#include "node/chunkPutResponse.h"

#include "base/json.h"

namespace quillmer {

ChunkPutResponse ChunkPutResponse::decode(const json::Reader& r)
{
    ChunkPutResponse c;
    c.ok = r.optBoolean(u"ok");
    c.index = r.optInteger(u"index");
    c.received_bytes = r.optInteger(u"received_bytes");
    c.received_chunks = r.optInteger(u"received_chunks");
    c.chunk_count = r.optInteger(u"chunk_count");
    c.error = r.optString(u"error");
    c.message = r.optString(u"message");
    return c;
}

} // namespace quillmer
