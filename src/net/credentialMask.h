#pragma once

#include <QString>

// An answer that fails to decode may still carry a fresh access token, a ticket or an
// authenticator seed, and its excerpt is shown to the user and can end up in a saved task log.
namespace quillmer::CredentialMask {

// `excerpt` (the start of a JSON-like answer, possibly cut anywhere) with the string value of
// every member named access_token, token, ticket, mfa_pending_token, otpauth_uri or password
// replaced by "***". Member names are compared as JSON reads them, escapes decoded, so
// "acc\u0065ss_token" is access_token; a value cut short by the excerpt is masked to its end.
QString masked(const QString& excerpt);

} // namespace quillmer::CredentialMask
