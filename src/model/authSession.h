#pragma once

#include "model/syncAccount.h"

#include <QString>

#include <optional>

namespace quillmer {

// The signed-in session: the control plane's bearer token and, when known, its account. Kept in
// memory only; the token lives in the keyring between launches.
struct AuthSession {
    QString accessToken;
    std::optional<SyncAccount> account;
    bool operator==(const AuthSession&) const = default;
};

} // namespace quillmer
