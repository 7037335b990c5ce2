#pragma once

#include "model/syncAccount.h"
#include "model/syncProfile.h"

#include <QString>

#include <optional>
#include <variant>

namespace quillmer {

// Signed in.
struct LoginDone {
    QString accessToken;
    SyncAccount account;
    SyncProfile syncProfile;
    bool operator==(const LoginDone&) const = default;
};

// The user must bind an authenticator app from the link, then send a code.
struct LoginMfaSetup {
    QString pendingToken;
    QString otpauthUri;
    std::optional<QString> message;
    bool operator==(const LoginMfaSetup&) const = default;
};

// The user must send a code of the bound authenticator app.
struct LoginMfaVerify {
    QString pendingToken;
    std::optional<QString> message;
    bool operator==(const LoginMfaVerify&) const = default;
};

// The outcome of a sign-in or an authenticator step.
using LoginResult = std::variant<LoginDone, LoginMfaSetup, LoginMfaVerify>;

} // namespace quillmer
