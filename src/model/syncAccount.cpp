/*
 * Maps the signed-in account to and from JSON, with keys spelled like the members. Id and both
 * names are read as required values, while the two MFA flags stay optional, so "not stated"
 * remains distinct from false.
 */
#include "model/syncAccount.h"

using namespace Qt::StringLiterals;

namespace quillmer {

SyncAccount SyncAccount::decode(const json::Reader& r)
{
    SyncAccount a;
    a.id = r.integer(u"id");
    a.username = r.string(u"username");
    a.display_name = r.string(u"display_name");
    a.mfa_required = r.optBoolean(u"mfa_required");
    a.mfa_enabled = r.optBoolean(u"mfa_enabled");
    return a;
}

QJsonObject SyncAccount::encode() const
{
    json::Writer w;
    w.set(u"id"_s, id)
        .set(u"username"_s, username)
        .set(u"display_name"_s, display_name)
        .setOptional(u"mfa_required"_s, mfa_required)
        .setOptional(u"mfa_enabled"_s, mfa_enabled);
    return w.object();
}

} // namespace quillmer
