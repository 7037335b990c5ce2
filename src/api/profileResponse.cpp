/*
 * Reads the sync-profile answer with its members optional; MacSyncAPI::syncProfile() decides
 * whether it is complete.
 */
#include "api/profileResponse.h"

namespace quillmer {

ProfileResponse ProfileResponse::decode(const json::Reader& r)
{
    ProfileResponse x;
    x.ok = r.optBoolean(u"ok");
    x.sync_profile = r.optRecord<SyncProfile>(u"sync_profile");
    x.message = r.optString(u"message");
    return x;
}

} // namespace quillmer
