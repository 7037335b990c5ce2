/*
 * Reads every possible sign-in member in one pass, whichever step answered, so callers must tell
 * from the filled fields whether a token or a further step came back.
 */
#include "api/loginResponse.h"

namespace quillmer {

LoginResponse LoginResponse::decode(const json::Reader& r)
{
    LoginResponse x;
    x.ok = r.optBoolean(u"ok");
    x.access_token = r.optString(u"access_token");
    x.account = r.optRecord<SyncAccount>(u"account");
    x.sync_profile = r.optRecord<SyncProfile>(u"sync_profile");
    x.message = r.optString(u"message");
    x.code = r.optString(u"code");
    x.login_step = r.optString(u"login_step");
    x.mfa_pending_token = r.optString(u"mfa_pending_token");
    x.otpauth_uri = r.optString(u"otpauth_uri");
    return x;
}

} // namespace quillmer
