/*
 * Assembles the account's sync configuration from nested records and takes it apart again, leaving
 * each part's keys to that part's own decode() and encode(). Account and upload target are
 * required; the rest may be absent.
 */
#include "model/syncProfile.h"

#include "model/recordJson.h"

using namespace Qt::StringLiterals;

namespace quillmer {

SyncProfile SyncProfile::decode(const json::Reader& r)
{
    SyncProfile p;
    p.account = r.record<SyncAccount>(u"account");
    p.upload = r.record<UploadTarget>(u"upload");
    p.features = r.optRecord<SyncFeatures>(u"features");
    p.targets = r.optRecords<SyncTargetInfo>(u"targets");
    p.require_target_choice = r.optBoolean(u"require_target_choice");
    return p;
}

QJsonObject SyncProfile::encode() const
{
    json::Writer w;
    w.set(u"account"_s, account.encode()).set(u"upload"_s, upload.encode()).setOptional(u"features"_s, features);
    // An absent list writes no key, while a present but empty one still does, which keeps the two
    // states apart.
    if (targets)
        w.set(u"targets"_s, recordJson::recordArray(*targets));
    w.setOptional(u"require_target_choice"_s, require_target_choice);
    return w.object();
}

} // namespace quillmer
