/*
 * Reads the target-list answer with its members optional; MacSyncAPI::fetchTargets() takes an
 * absent list as empty.
 */
#include "api/targetsResponse.h"

namespace quillmer {

TargetsResponse TargetsResponse::decode(const json::Reader& r)
{
    TargetsResponse x;
    x.ok = r.optBoolean(u"ok");
    x.targets = r.optRecords<SyncTargetInfo>(u"targets");
    x.require_target_choice = r.optBoolean(u"require_target_choice");
    x.message = r.optString(u"message");
    return x;
}

} // namespace quillmer
