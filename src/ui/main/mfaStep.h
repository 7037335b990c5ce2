#pragma once

#include "api/loginResult.h"

#include <QString>

#include <optional>

namespace quillmer {

// An authenticator step the control plane asked for during a sign-in: binding a new
// authenticator app (setup, with the otpauth link of the new secret) or entering the current
// code (verify). `pending` goes back with the code.
struct MfaStep {
    enum class Kind { setup, verify };

    Kind kind = Kind::verify;
    QString pending;
    QString otpauthUri; // setup only
    std::optional<QString> message; // the control plane's instruction, shown instead of ours

    bool operator==(const MfaStep&) const = default;

    // The step a sign-in or confirmation answer asks for; none for a finished sign-in.
    static std::optional<MfaStep> fromResult(const LoginResult& result);

    QString title() const;
    QString instruction() const;
    // The control-plane path the code is confirmed at.
    QString confirmPath() const;
};

} // namespace quillmer
