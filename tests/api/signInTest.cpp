/*
 * Signs in and out against the simulated control plane over HTTPS and checks both ends of each
 * exchange. The typed result or error text is seen on the client side, the request as it arrived
 * on the server side. A debug callback collects one record per request, which shows what the
 * diagnostics reveal of passwords, codes and tokens. Accounts added to the simulator drive the
 * regular flows, while scripted replies stand in where a test needs a particular refusal.
 */
#include "simulatorFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace quillmer;
using namespace quillmer::test;
using peer::ControlPlane;

namespace {

class SignIn : public SimulatorTest {
protected:
    // The device id and name are fixed here because the test of the request body expects exactly
    // these two values.
    LoginResult login(const QString& user, const QString& password)
    {
        return run(api->login(user, password, QStringLiteral("DEV-1"), QStringLiteral("工作站")));
    }
};

} // namespace

TEST_F(SignIn, CompletesAndSendsTheDeviceIdentity)
{
    // The callback appends to this local list by reference, so the list has to outlive the
    // requests made below.
    QList<MacSyncRequestDebug> records;
    api->setOnRequestDebug([&](const MacSyncRequestDebug& d) { records.append(d); });

    const LoginResult result = login(QStringLiteral("demo"), QStringLiteral("demo-pass"));
    ASSERT_TRUE(std::holds_alternative<LoginDone>(result));
    const LoginDone& done = std::get<LoginDone>(result);
    EXPECT_TRUE(plane.isValidToken(done.accessToken));
    EXPECT_EQ(done.account.username, QStringLiteral("demo"));
    EXPECT_EQ(done.syncProfile, ControlPlane::demoAccount().profile);

    const auto sent = server.requests("POST", "/v1/mac-sync/login");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("Content-Type"), QByteArray("application/json"));
    // Signing in is what yields a token, so the request must not carry one.
    EXPECT_FALSE(sent[0].header("Authorization"));
    const QJsonObject body = QJsonDocument::fromJson(sent[0].body).object();
    // Comparing the whole object also catches a field that is sent in excess.
    EXPECT_EQ(body,
              QJsonObject({{QStringLiteral("username"), QStringLiteral("demo")},
                           {QStringLiteral("password"), QStringLiteral("demo-pass")},
                           {QStringLiteral("device_id"), QStringLiteral("DEV-1")},
                           {QStringLiteral("device_name"), QStringLiteral("工作站")}}));

    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].name, QStringLiteral("POST /v1/mac-sync/login"));
    // The password is moved to the end and masked, while the other fields stay readable.
    EXPECT_EQ(records[0].params, QStringLiteral("username=demo device_id=DEV-1 device_name=工作站 password=***"));
    // No part of the password, whatever its length.
    EXPECT_FALSE(records[0].curl.contains(QStringLiteral("-pass")));
    EXPECT_TRUE(records[0].curl.contains(QStringLiteral("\"password\":\"***\"")));
}

TEST_F(SignIn, WalksTheAuthenticatorSetupThenVerify)
{
    ControlPlane::Account account = ControlPlane::demoAccount();
    // Only the user name and the second factor differ from the demo account, so the password is
    // still demo-pass.
    account.profile.account.username = QStringLiteral("mfa");
    account.mfa = ControlPlane::Mfa::Setup;
    account.oneTimeCode = QStringLiteral("246810");
    plane.addAccount(account);

    QList<MacSyncRequestDebug> records;
    api->setOnRequestDebug([&](const MacSyncRequestDebug& d) { records.append(d); });

    const LoginResult first = login(QStringLiteral("mfa"), QStringLiteral("demo-pass"));
    ASSERT_TRUE(std::holds_alternative<LoginMfaSetup>(first));
    const LoginMfaSetup setup = std::get<LoginMfaSetup>(first);
    EXPECT_TRUE(setup.otpauthUri.startsWith(QStringLiteral("otpauth://totp/")));

    const QString setupPath = QStringLiteral("/v1/mac-sync/mfa/setup/confirm");
    // A wrong code does not use up the pending token: the next call succeeds with the same one.
    EXPECT_EQ(failure(api->postMfa(setupPath, setup.pendingToken, QStringLiteral("000000"))),
              QStringLiteral("验证码错误"));
    const LoginResult bound = run(api->postMfa(setupPath, setup.pendingToken, QStringLiteral("246810")));
    ASSERT_TRUE(std::holds_alternative<LoginDone>(bound));

    // Once bound, a new sign-in asks for a code of the bound app.
    const LoginResult second = login(QStringLiteral("mfa"), QStringLiteral("demo-pass"));
    ASSERT_TRUE(std::holds_alternative<LoginMfaVerify>(second));
    const QString pending = std::get<LoginMfaVerify>(second).pendingToken;
    const LoginResult verified = run(
        api->postMfa(QStringLiteral("/v1/mac-sync/mfa/verify"), pending, QStringLiteral("246810")));
    ASSERT_TRUE(std::holds_alternative<LoginDone>(verified));
    EXPECT_EQ(std::get<LoginDone>(verified).account.mfa_enabled, true);

    // The pending token and the code stay out of every diagnostic line.
    ASSERT_EQ(records.size(), 5);
    for (const MacSyncRequestDebug& d : records) {
        // The parameter line may not show even the first eight characters of the token. The curl
        // text is searched for the whole token, because it does show the first four, followed by
        // an ellipsis.
        EXPECT_FALSE(d.params.contains(setup.pendingToken.left(8))) << d.params.toStdString();
        EXPECT_FALSE(d.curl.contains(setup.pendingToken)) << d.curl.toStdString();
        EXPECT_FALSE(d.curl.contains(pending)) << d.curl.toStdString();
        EXPECT_FALSE(d.curl.contains(QStringLiteral("246810"))) << d.curl.toStdString();
    }
    EXPECT_EQ(records[2].name, QStringLiteral("POST ") + setupPath);
    EXPECT_EQ(records[2].params, QStringLiteral("mfa_pending_token=*** code=***"));
    EXPECT_TRUE(records[2].curl.contains(QStringLiteral("\"code\":\"***\"")));
    EXPECT_TRUE(
        records[2].curl.contains(QStringLiteral("\"mfa_pending_token\":\"") + setup.pendingToken.left(4) + u'\u2026'));
}

TEST_F(SignIn, RefusalsUseTheServersWordsOrTheDefault)
{
    // Nothing is scripted yet, so this refusal is the simulator's own.
    EXPECT_EQ(failure(api->login(QStringLiteral("demo"), QStringLiteral("wrong"), {}, {})),
              QStringLiteral("用户名或密码错误"));

    script("POST", "/v1/mac-sync/login", 401, "{}");
    // With neither message nor code in the answer, the HTTP status fills the brackets.
    EXPECT_EQ(failure(api->login({}, {}, {}, {})), QStringLiteral("登录失败（401）"));
    script("POST", "/v1/mac-sync/login", 403, R"({"code":"locked"})");
    EXPECT_EQ(failure(api->login({}, {}, {}, {})), QStringLiteral("登录失败（locked）"));
    script("POST", "/v1/mac-sync/login", 200, R"({"ok":false,"code":""})");
    // A code that is present but empty still takes precedence over the status, which leaves the
    // brackets empty. A refusal with status 200 is recognised by ok being false.
    EXPECT_EQ(failure(api->login({}, {}, {}, {})), QStringLiteral("登录失败（）"));
    script("POST", "/v1/mac-sync/login", 200, R"({"ok":false,"message":""})");
    // An empty message is likewise used as it stands, so the error text is empty.
    EXPECT_EQ(failure(api->login({}, {}, {}, {})), QString());
    script("POST", "/v1/mac-sync/mfa/verify", 403, R"({"code":"locked"})");
    // The MFA calls follow the same rule with a default text of their own.
    EXPECT_EQ(
        failure(api->postMfa(QStringLiteral("/v1/mac-sync/mfa/verify"), QStringLiteral("p"), QStringLiteral("1"))),
        QStringLiteral("验证失败（locked）"));
}

TEST_F(SignIn, SignOutIgnoresTheAnswer)
{
    // The first sign-out meets a 500 with a body that is not JSON, and run() would let an error
    // through and fail the test. The second reaches the simulator, after which the token is no
    // longer valid.
    script("POST", "/v1/mac-sync/logout", 500, "<html>oops</html>");
    run(api->logout(token));
    run(api->logout(token));
    EXPECT_FALSE(plane.isValidToken(token));
    const auto sent = server.requests("POST", "/v1/mac-sync/logout");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + token.toUtf8());
    // The token travels in the header alone.
    EXPECT_TRUE(sent[0].body.isEmpty());
    // An empty body is announced, so servers that want a length for every POST accept it.
    EXPECT_EQ(sent[0].header("Content-Length"), QByteArray("0"));
}
