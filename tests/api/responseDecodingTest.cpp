/*
 * Feeds raw JSON to MacSyncAPI's decoder and compares the structure, or the exact error text, that
 * comes back. Failures are checked by text: two helpers catch MacSyncAPIError and return its
 * description, one for decoding alone and one for decoding followed by parseLoginResult. Sign-in
 * answers go through both steps, decodeJSON to a LoginResponse and parseLoginResult to a finished,
 * verify or setup result. Upload tickets need only the first, which drops or ignores unusable
 * endpoints but insists on a proper ticket.
 */
#include "api/macSyncAPI.h"

#include <gtest/gtest.h>

using namespace quillmer;

namespace {

// A body that decodes gives the marker "<decoded>" instead of a text, so a case that unexpectedly
// succeeds shows up as a plain mismatch.
QString decodeFailureText(const QByteArray& body)
{
    try {
        MacSyncAPI::decodeJSON<LoginResponse>(body);
    } catch (const MacSyncAPIError& e) {
        return e.description();
    }
    return QStringLiteral("<decoded>");
}

// Both steps sit inside the try, so the text may come from the decoder or from the check of the
// decoded answer.
QString loginFailure(const QByteArray& body)
{
    try {
        MacSyncAPI::parseLoginResult(MacSyncAPI::decodeJSON<LoginResponse>(body));
    } catch (const MacSyncAPIError& e) {
        return e.description();
    }
    return QStringLiteral("<result>");
}

// Two members without the enclosing braces: a caller adds the braces and, after a member of its
// own, the comma.
const QByteArray kProfile = R"("account":{"id":1,"username":"u","display_name":"U"},
    "sync_profile":{"account":{"id":1,"username":"u","display_name":"U"},"upload":{"incoming_rel_path":"in"}})";

} // namespace

TEST(DecodeJSON, FallsBackToMessageThenToTheBodyStart)
{
    // The markup before the filler is 55 bytes long, so the 240-byte excerpt ends after 185 of the
    // 300 x's.
    const QByteArray html = "<html><head><title>502 Bad Gateway</title></head><body>" + QByteArray(300, 'x')
        + "</body></html>";
    // 239 ASCII bytes and then a three-byte character: the excerpt ends inside it.
    const QByteArray cut = QByteArray(239, 'a') + "中文";
    struct Case {
        QByteArray body;
        QString text;
    };
    // A non-empty string message wins; an empty, missing or non-string one gives way to the
    // excerpt. In the ticket case 20 bytes precede the 300 k's, so the cut falls inside the value
    // and the masked text has no closing quote.
    const Case cases[] = {
        {html, QStringLiteral("响应解析失败：") + QString::fromLatin1(html.left(240))},
        {{}, QStringLiteral("响应解析失败：")},
        {cut, QStringLiteral("响应解析失败：<binary>")},
        {R"({"ok":"yes","message":"服务维护中"})", QStringLiteral("服务维护中")},
        {R"({"ok":"yes","message":""})", QStringLiteral("响应解析失败：{\"ok\":\"yes\",\"message\":\"\"}")},
        {R"({"code":403})", QStringLiteral("响应解析失败：{\"code\":403}")},
        {R"([{"ok":true}])", QStringLiteral("响应解析失败：[{\"ok\":true}]")},
        {R"({"account":{"id":1,"username":"u"}})",
         QStringLiteral("响应解析失败：{\"account\":{\"id\":1,\"username\":\"u\"}}")},
        // Credentials in an undecodable answer stay out of the text, even when cut short.
        {R"({"access_token":"at-\"s3cret","otpauth_uri" : "otpauth://totp/u?secret=JBSW","account":{"id":1}})",
         QStringLiteral(R"(响应解析失败：{"access_token":"***","otpauth_uri" : "***","account":{"id":1}})")},
        {R"({"ok":"x","ticket":")" + QByteArray(300, 'k') + "\"}",
         QStringLiteral(R"(响应解析失败：{"ok":"x","ticket":"***)")},
        // Names are compared as JSON reads them: an escape in the name does not hide the value.
        {R"({"acc\u0065ss_token":"at-s3cret","t\u006fken" : "tk-s3cret","pass\/word":"x","ok":"\"token\":\"v\""})",
         QStringLiteral(
             R"(响应解析失败：{"acc\u0065ss_token":"***","t\u006fken" : "***","pass\/word":"x","ok":"\"token\":\"v\""})")},
        {R"({"message":5,"passw\u006frd":"hunter2-hunter2"})",
         QStringLiteral(R"(响应解析失败：{"message":5,"passw\u006frd":"***"})")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailureText(c.body), c.text) << c.body.left(60).constData();
}

TEST(ParseLoginResult, ReadsEachStep)
{
    const LoginResult done = MacSyncAPI::parseLoginResult(
        MacSyncAPI::decodeJSON<LoginResponse>("{\"access_token\":\"t\"," + kProfile + "}"));
    ASSERT_TRUE(std::holds_alternative<LoginDone>(done));
    EXPECT_EQ(std::get<LoginDone>(done).accessToken, QStringLiteral("t"));
    EXPECT_EQ(std::get<LoginDone>(done).syncProfile.upload.incoming_rel_path, QStringLiteral("in"));

    const LoginResult verify = MacSyncAPI::parseLoginResult(MacSyncAPI::decodeJSON<LoginResponse>(
        R"({"login_step":"MFA_VERIFY","mfa_pending_token":"p","otpauth_uri":""})"));
    // The step name matches in upper case too, and the empty otpauth_uri leaves no trace in the
    // result.
    EXPECT_EQ(verify, LoginResult(LoginMfaVerify{QStringLiteral("p"), std::nullopt}));

    const LoginResult setup = MacSyncAPI::parseLoginResult(MacSyncAPI::decodeJSON<LoginResponse>(
        R"({"login_step":"mfa_setup","mfa_pending_token":"p","otpauth_uri":"otpauth://x","message":"m"})"));
    EXPECT_EQ(setup,
              LoginResult(LoginMfaSetup{QStringLiteral("p"), QStringLiteral("otpauth://x"), QStringLiteral("m")}));
}

TEST(ParseLoginResult, IncompleteAnswersFail)
{
    struct Case {
        QByteArray body;
        QString text;
    };
    // The step name is not trimmed, so " mfa_verify" counts as no known step. A message replaces
    // the default text even when empty, unlike in decoding, hence the empty QString. An access
    // token must be non-empty and come with the account and profile.
    const Case cases[] = {
        {R"({"login_step":" mfa_verify","mfa_pending_token":"p"})", QStringLiteral("登录响应不完整")},
        {R"({"login_step":"mfa_setup","mfa_pending_token":"p","otpauth_uri":""})",
         QStringLiteral("MFA 绑定响应不完整")},
        {R"({"login_step":"mfa_setup","mfa_pending_token":"p","message":"请重试"})", QStringLiteral("请重试")},
        {R"({"login_step":"mfa_verify","mfa_pending_token":""})", QStringLiteral("MFA 验证响应不完整")},
        {R"({"login_step":"mfa_verify","message":""})", QString()},
        {"{\"access_token\":\"\"," + kProfile + "}", QStringLiteral("登录响应不完整")},
        {R"({"access_token":"t"})", QStringLiteral("登录响应不完整")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loginFailure(c.body), c.text) << c.body.constData();
}

TEST(UploadTicketResponse, ReadsEndpointsLeniently)
{
    // Splices the list in as raw JSON, so a case can pass a value that is no array at all.
    auto endpoints = [](const QByteArray& list) {
        return MacSyncAPI::decodeJSON<UploadTicketResponse>(R"({"ticket":"t","endpoints":)" + list + "}").endpoints;
    };
    const QString ct = QStringLiteral("control+transport");
    using List = QList<TicketEndpoint>;
    // Plain strings are trimmed, blank ones dropped, and the rest get no name and both roles.
    EXPECT_EQ(endpoints(R"(["https://a:1 ", "   ", "https://b"])"),
              List({{QString(), ct, QStringLiteral("https://a:1")}, {QString(), ct, QStringLiteral("https://b")}}));
    // Without a role, quic stands for transport alone; the name is lower-cased and the URL
    // trimmed.
    EXPECT_EQ(endpoints(R"([{"name":"QUIC","url":"  https://q:443 "}])"),
              List({{QStringLiteral("quic"), QStringLiteral("transport"), QStringLiteral("https://q:443")}}));
    EXPECT_EQ(endpoints(R"([{"name":"HTTP2","role":"","url":"u"},{"name":"x","role":"Control","url":"v"}])"),
              List({{QStringLiteral("http2"), ct, QStringLiteral("u")},
                    {QStringLiteral("x"), QStringLiteral("control"), QStringLiteral("v")}}));
    // An entry without a URL is dropped, which leaves an empty list and not nullopt.
    EXPECT_EQ(endpoints(R"([{"name":"quic"}])"), List());
    // One entry of another shape discards the whole list, including the good "a".
    EXPECT_EQ(endpoints(R"(["a", {"url":"b"}])"), std::nullopt);
    EXPECT_EQ(endpoints(R"({"url":"b"})"), std::nullopt);
    EXPECT_EQ(endpoints("null"), std::nullopt);
    EXPECT_EQ(endpoints(R"([{"url":5}])"), std::nullopt);
    EXPECT_EQ(MacSyncAPI::decodeJSON<UploadTicketResponse>(R"({"ticket":"t","endpoints":7})").ticket,
              QStringLiteral("t"));
    // Leniency ends at the ticket: a number there fails the whole answer.
    EXPECT_THROW(MacSyncAPI::decodeJSON<UploadTicketResponse>(R"({"ticket":5})"), MacSyncAPIError);
}
