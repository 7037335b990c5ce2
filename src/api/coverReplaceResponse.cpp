/*
 * Reads the replacement answer field by field without judging it: ok stays optional, so a caller
 * must tell a missing value from false and from true.
 */
#include "api/coverReplaceResponse.h"

namespace quillmer {

CoverReplaceResponse CoverReplaceResponse::decode(const json::Reader& r)
{
    CoverReplaceResponse x;
    x.ok = r.optBoolean(u"ok");
    x.result = r.optString(u"result");
    x.content_hash = r.optString(u"content_hash");
    x.asset_id = r.optInteger(u"asset_id");
    x.asset_no = r.optString(u"asset_no");
    x.cover_plain_url = r.optString(u"cover_plain_url");
    x.redistributed = r.optStrings(u"redistributed");
    x.message = r.optString(u"message");
    return x;
}

} // namespace quillmer
