/*
 * Turns a login answer into the step the user must take next, and derives the step's texts and
 * confirmation path from its kind.
 */
#include "ui/main/mfaStep.h"

namespace quillmer {

std::optional<MfaStep> MfaStep::fromResult(const LoginResult& result)
{
    // The braces fill the fields in declaration order; two swapped strings would still compile.
    if (const auto* setup = std::get_if<LoginMfaSetup>(&result))
        return MfaStep{Kind::setup, setup->pendingToken, setup->otpauthUri, setup->message};
    if (const auto* verify = std::get_if<LoginMfaVerify>(&result))
        return MfaStep{Kind::verify, verify->pendingToken, QString(), verify->message};
    return std::nullopt;
}

QString MfaStep::title() const
{
    return kind == Kind::setup ? QStringLiteral("绑定 Google Authenticator")
                               : QStringLiteral("Google Authenticator 验证");
}

QString MfaStep::instruction() const
{
    // A message that is present wins even when it is empty.
    if (message)
        return *message;
    return kind == Kind::setup ? QStringLiteral("用 Authenticator 扫码或手动添加下方密钥，然后输入 6 位验证码。")
                               : QStringLiteral("请输入 6 位验证码");
}

QString MfaStep::confirmPath() const
{
    return kind == Kind::setup ? QStringLiteral("/v1/mac-sync/mfa/setup/confirm")
                               : QStringLiteral("/v1/mac-sync/mfa/verify");
}

} // namespace quillmer
