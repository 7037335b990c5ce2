#pragma once

#include "base/json.h"
#include "model/syncAccount.h"
#include "model/syncProfile.h"

#include <optional>

namespace quillmer {

// The answer to a sign-in or an authenticator step. Every member is optional; a member of the
// wrong type, or an account or profile that fails its own rules, fails the whole answer.
struct LoginResponse {
    std::optional<bool> ok;
    std::optional<QString> access_token;
    std::optional<SyncAccount> account;
    std::optional<SyncProfile> sync_profile;
    std::optional<QString> message;
    std::optional<QString> code;
    std::optional<QString> login_step;
    std::optional<QString> mfa_pending_token;
    std::optional<QString> otpauth_uri;

    static LoginResponse decode(const json::Reader& r);
    bool operator==(const LoginResponse&) const = default;
};

} // namespace quillmer
