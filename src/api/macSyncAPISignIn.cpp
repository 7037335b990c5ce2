// Sign-in, the authenticator steps and sign-out.
#include "api/macSyncAPI.h"

#include "net/apiCurlReplay.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quillmer {
namespace {

QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// For the sign-in checks an empty string is as good as a missing one.
bool nonEmpty(const std::optional<QString>& s)
{
    return s && !s->isEmpty();
}

} // namespace

// Signs in with name and password. The body carries the real password, while the parameters line
// is given "***" in its place. The result is not necessarily a finished sign-in: it can also be an
// authenticator step, which postMfa() then answers.
QCoro::Task<LoginResult> MacSyncAPI::login(QString username, QString password, QString deviceId, QString deviceName)
{
    HttpRequest r = request(QStringLiteral("/v1/mac-sync/login"), QByteArrayLiteral("POST"));
    r.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    r.body = compactJson({{QStringLiteral("username"), username},
                          {QStringLiteral("password"), password},
                          {QStringLiteral("device_id"), deviceId},
                          {QStringLiteral("device_name"), deviceName}});
    const QString params = ApiCurlReplay::paramsLine({{QStringLiteral("username"), username},
                                                      {QStringLiteral("device_id"), deviceId},
                                                      {QStringLiteral("device_name"), deviceName},
                                                      {QStringLiteral("password"), QStringLiteral("***")}});
    Call call{std::move(r), QStringLiteral("POST /v1/mac-sync/login"), params, std::nullopt,
              ApiCurlReplay::defaultRedactKeys()};
    // The prefix ends with an opening bracket, which loginExchange() closes after the code or
    // status.
    co_return co_await loginExchange(std::move(call), QStringLiteral("登录失败（"));
}

// Sends the pending token and the user's code to the given path. The answer is read just like that
// of login(), so any of the three results can follow.
QCoro::Task<LoginResult> MacSyncAPI::postMfa(QString path, QString pendingToken, QString code)
{
    HttpRequest r = request(path, QByteArrayLiteral("POST"));
    r.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    r.body = compactJson({{QStringLiteral("mfa_pending_token"), pendingToken}, {QStringLiteral("code"), code}});
    // The pending token and the one-time code are secrets like the password: a request line
    // may end up in a saved task log, so neither line shows them.
    const QString params = ApiCurlReplay::paramsLine({{QStringLiteral("mfa_pending_token"), QStringLiteral("***")},
                                                      {QStringLiteral("code"), QStringLiteral("***")}});
    // A copy of the default keys, widened for this call only.
    QSet<QString> keys = ApiCurlReplay::defaultRedactKeys();
    keys << QStringLiteral("mfa_pending_token") << QStringLiteral("code");
    Call call{std::move(r), QStringLiteral("POST ") + path, params, std::nullopt, keys};
    co_return co_await loginExchange(std::move(call), QStringLiteral("验证失败（"));
}

// Sends a sign-in call and turns the answer into a result or an error. The body is decoded before
// the status is judged, because a refusal explains itself there.
QCoro::Task<LoginResult> MacSyncAPI::loginExchange(Call call, QString failurePrefix)
{
    const HttpResponse response = co_await exchange(std::move(call));
    const auto answer = decodeJSON<LoginResponse>(response.body);
    if (response.status < 400 && answer.ok.value_or(true))
        co_return parseLoginResult(answer);
    if (answer.message)
        throw MacSyncAPIError::message(*answer.message);
    // Without a message the text is put together from the prefix and the code, else the status: a
    // login answered 401 with neither gives "登录失败（401）".
    throw MacSyncAPIError::message(failurePrefix + (answer.code ? *answer.code : QString::number(response.status))
                                   + QStringLiteral("）"));
}

// Picks the result by login_step, ignoring case. An absent or unknown step is handled as a
// finished sign-in and must then bring everything LoginDone needs. For example, "MFA_VERIFY" with
// pending token "abc" gives LoginMfaVerify, and without a token it throws.
LoginResult MacSyncAPI::parseLoginResult(const LoginResponse& response)
{
    const QString step = response.login_step.value_or(QStringLiteral("done")).toLower();
    // Only builds the error, preferring the server's message to the fallback; the throw stays at
    // the call site.
    auto fail = [&](const QString& fallback) { return MacSyncAPIError::message(response.message.value_or(fallback)); };
    if (step == u"mfa_setup") {
        // Both are needed: the link to bind the app, the token to confirm the binding with
        // postMfa().
        if (nonEmpty(response.mfa_pending_token) && nonEmpty(response.otpauth_uri))
            return LoginMfaSetup{*response.mfa_pending_token, *response.otpauth_uri, response.message};
        throw fail(QStringLiteral("MFA 绑定响应不完整"));
    }
    if (step == u"mfa_verify") {
        if (nonEmpty(response.mfa_pending_token))
            return LoginMfaVerify{*response.mfa_pending_token, response.message};
        throw fail(QStringLiteral("MFA 验证响应不完整"));
    }
    // The token must be non-empty, while the account and the profile need only be present.
    if (nonEmpty(response.access_token) && response.account && response.sync_profile)
        return LoginDone{*response.access_token, *response.account, *response.sync_profile};
    throw fail(QStringLiteral("登录响应不完整"));
}

// Neither the status nor the body is examined, so a refusal by the server passes silently. An
// unusable base URL or a failed transfer still reaches the caller as an exception.
QCoro::Task<> MacSyncAPI::logout(QString token)
{
    HttpRequest r = request(QStringLiteral("/v1/mac-sync/logout"), QByteArrayLiteral("POST"));
    r.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    Call call{std::move(r), QStringLiteral("POST /v1/mac-sync/logout"), QStringLiteral("Authorization=Bearer \u2026"),
              std::nullopt, ApiCurlReplay::defaultRedactKeys()};
    co_await exchange(std::move(call));
}

} // namespace quillmer
