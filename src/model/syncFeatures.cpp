/*
 * Maps the feature switches to and from JSON. Each is read without a default and written with
 * setOptional, so an absent switch is not turned into false. A new switch needs a line in both
 * methods.
 */
#include "model/syncFeatures.h"

using namespace Qt::StringLiterals;

namespace quillmer {

SyncFeatures SyncFeatures::decode(const json::Reader& r)
{
    SyncFeatures f;
    f.force_reupload = r.optBoolean(u"force_reupload");
    f.pause = r.optBoolean(u"pause");
    f.hash_check = r.optBoolean(u"hash_check");
    f.choose_target = r.optBoolean(u"choose_target");
    return f;
}

QJsonObject SyncFeatures::encode() const
{
    json::Writer w;
    w.setOptional(u"force_reupload"_s, force_reupload)
        .setOptional(u"pause"_s, pause)
        .setOptional(u"hash_check"_s, hash_check)
        .setOptional(u"choose_target"_s, choose_target);
    return w.object();
}

} // namespace quillmer
