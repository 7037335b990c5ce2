#include "net/apiCurlReplay.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quillmer;
namespace replay = quillmer::ApiCurlReplay;

namespace {

HttpRequest make(const QByteArray& method, const QString& url, const QByteArray& body = {})
{
    HttpRequest r;
    r.method = method;
    r.url = QUrl(url);
    r.body = body;
    return r;
}

} // namespace

TEST(ApiCurlReplay, QuotesOnlyWordsThatNeedIt)
{
    EXPECT_EQ(replay::shellQuote(QString()), QStringLiteral("''"));
    EXPECT_EQ(replay::shellQuote(QStringLiteral("https://h:1/a-b_c.d?x=%20@")),
              QStringLiteral("https://h:1/a-b_c.d?x=%20@"));
    EXPECT_EQ(replay::shellQuote(QStringLiteral("封面é")), QStringLiteral("封面é"));
    // A bare "&" would send curl to the background and run what follows it as a command.
    for (const char* special : {"a+b", "a~b", "a#b", "a,b", "a!b", "a b", "$HOME", "a;rm", "https://h/x?a=1&id"})
        EXPECT_EQ(replay::shellQuote(QString::fromUtf8(special)), u'\'' + QString::fromUtf8(special) + u'\'');
    EXPECT_EQ(replay::shellQuote(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
}

TEST(ApiCurlReplay, MasksAuthorizationValues)
{
    struct Case {
        QString value;
        QString masked;
    };
    const QString token40 = QStringLiteral("abcdefgh0123456789012345678901234uvwxyz");
    const Case cases[] = {
        {QStringLiteral("Bearer "), QStringLiteral("Bearer $TOKEN")},
        {QStringLiteral("bearer"), QStringLiteral("Bearer $TOKEN")},
        {QStringLiteral("Bearer ") + token40, QStringLiteral("Bearer abcdefgh…uvwxyz")},
        {QStringLiteral("BEARER 123456789012"), QStringLiteral("Bearer 12…12")},
        {QStringLiteral("Bearer abc"), QStringLiteral("Bearer ab…bc")},
        {QStringLiteral(" \tBearer   1234567890123 "), QStringLiteral("Bearer 12345678…890123")},
        {QStringLiteral("Basic dXNlcjpwYXNzd29yZA=="), QStringLiteral("Basi…ZA==")},
        {QStringLiteral("Token123"), QStringLiteral("***")},
        {QStringLiteral("Bearer 令牌令牌令牌令牌令牌令牌令"), QStringLiteral("Bearer 令牌令牌令牌令牌…牌令牌令牌令")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replay::redactBearer(c.value), c.masked) << c.value.toStdString();
}

TEST(ApiCurlReplay, MasksListedJsonMembersAtAnyDepth)
{
    const QJsonObject body = QJsonDocument::fromJson(R"({
        "password": "secret",
        "access_token": "0123456789abcdefghij",
        "Password": "visible",
        "outer": {"inner": {"token": 42}},
        "list": [{"token": "short"}, "plain"],
        "token": ["a", "b"]
    })")
                                 .object();
    const QJsonObject masked = replay::redactJSON(body, replay::defaultRedactKeys()).toObject();
    EXPECT_EQ(masked[QStringLiteral("password")], QStringLiteral("***"));
    EXPECT_EQ(masked[QStringLiteral("access_token")], QStringLiteral("0123…ghij"));
    EXPECT_EQ(masked[QStringLiteral("Password")], QStringLiteral("visible"));
    EXPECT_EQ(masked[QStringLiteral("outer")][QStringLiteral("inner")][QStringLiteral("token")], QStringLiteral("***"));
    EXPECT_EQ(masked[QStringLiteral("list")][0][QStringLiteral("token")], QStringLiteral("***"));
    EXPECT_EQ(masked[QStringLiteral("list")][1], QStringLiteral("plain"));
    EXPECT_EQ(masked[QStringLiteral("token")], QStringLiteral("***"));
}

TEST(ApiCurlReplay, ShowsNoPartOfAPasswordOrCodeWhateverItsLength)
{
    // A password is guessable from half of it; tokens are not and keep their ends.
    QSet<QString> keys = replay::defaultRedactKeys();
    keys << QStringLiteral("code") << QStringLiteral("mfa_pending_token");
    for (const char* password : {"pw", "12345678", "123456789", "correct-horse-15", "长密码长密码长密码长密码长密码"}) {
        const QJsonObject body{{QStringLiteral("password"), QString::fromUtf8(password)},
                               {QStringLiteral("code"), QString::fromUtf8(password)}};
        const QJsonObject masked = replay::redactJSON(body, keys).toObject();
        EXPECT_EQ(masked[QStringLiteral("password")], QStringLiteral("***")) << password;
        EXPECT_EQ(masked[QStringLiteral("code")], QStringLiteral("***")) << password;
    }
    const QJsonObject tokens{{QStringLiteral("token"), QStringLiteral("abcdefghijklmnop")},
                             {QStringLiteral("mfa_pending_token"), QStringLiteral("0123456789abcdef")}};
    const QJsonObject masked = replay::redactJSON(tokens, keys).toObject();
    EXPECT_EQ(masked[QStringLiteral("token")], QStringLiteral("abcd…mnop"));
    EXPECT_EQ(masked[QStringLiteral("mfa_pending_token")], QStringLiteral("0123…cdef"));

    const HttpRequest login = make("POST", QStringLiteral("https://h.example/v1/mac-sync/login"),
                                   R"({"username":"u","password":"correct-horse-15"})");
    const QString line = replay::command(login, std::nullopt, replay::defaultRedactKeys());
    EXPECT_TRUE(line.contains(QStringLiteral("\"password\":\"***\""))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("corr"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("e-15"))) << line.toStdString();
}

TEST(ApiCurlReplay, RendersWholeCommandLines)
{
    const auto& keys = replay::defaultRedactKeys();
    EXPECT_EQ(replay::command(HttpRequest{}, std::nullopt, keys), QStringLiteral("curl # missing url"));
    EXPECT_EQ(replay::command(make({}, QStringLiteral("https://h.example/v1/x")), std::nullopt, keys),
              QStringLiteral("curl -skS -X GET https://h.example/v1/x"));
    EXPECT_EQ(replay::command(make("GET", QStringLiteral("https://ops:hunter2@h.example/x")), std::nullopt, keys),
              QStringLiteral("curl -skS -X GET 'https://ops:***@h.example/x'"));

    HttpRequest login = make("post", QStringLiteral("https://h.example/v1/mac-sync/login"),
                             R"({"username":"u","password":"pw","url":"a/b"})");
    login.setHeader(QStringLiteral("X-Trace"), QStringLiteral("it's"));
    login.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    login.setHeader(QStringLiteral("authorization"), QStringLiteral("Bearer 0123456789abcdef"));
    login.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer 0123456789abcdef"));
    EXPECT_EQ(replay::command(login, std::nullopt, keys),
              QStringLiteral("curl -skS -X POST https://h.example/v1/mac-sync/login"
                             " -H 'Content-Type: application/json' -H 'X-Trace: it'\\''s'"
                             " -H 'authorization: Bearer 01234567…abcdef'"
                             " -H 'Content-Type: application/json'"
                             " --data-raw '{\"password\":\"***\",\"url\":\"a\\/b\",\"username\":\"u\"}'"));

    HttpRequest chunk = make("PUT", QStringLiteral("https://n.example/c/1"), R"({"shown":false})");
    EXPECT_EQ(replay::command(chunk, 1048576, keys),
              QStringLiteral("curl -skS -X PUT https://n.example/c/1 --data-binary @chunk.bin"
                             " # body=1048576 bytes; 将 chunk.bin 换成实际分片文件"));

    EXPECT_EQ(replay::command(make("POST", QStringLiteral("https://h/x"), "42"), std::nullopt, keys),
              QStringLiteral("curl -skS -X POST https://h/x --data-raw 42"));
    EXPECT_EQ(replay::command(make("POST", QStringLiteral("https://h/x"), "\xff\xfe"), std::nullopt, keys),
              QStringLiteral("curl -skS -X POST https://h/x --data-binary @body.bin # body=2 bytes"));
}

TEST(ApiCurlReplay, InlinesTextBodiesUpTo4095Bytes)
{
    // A three-byte character keeps the body valid UTF-8 right up to the border.
    const QByteArray at4095 = QByteArray(4092, 'a') + "中";
    const QByteArray at4096 = at4095 + "b";
    const auto& keys = replay::defaultRedactKeys();
    EXPECT_EQ(replay::command(make("POST", QStringLiteral("https://h/x"), at4095), std::nullopt, keys),
              QStringLiteral("curl -skS -X POST https://h/x --data-raw ") + QString::fromUtf8(at4095));
    EXPECT_EQ(replay::command(make("POST", QStringLiteral("https://h/x"), at4096), std::nullopt, keys),
              QStringLiteral("curl -skS -X POST https://h/x --data-binary @body.bin # body=4096 bytes"));
}

TEST(ApiCurlReplay, ParamsLineJoinsPairsInOrder)
{
    EXPECT_EQ(replay::paramsLine({}), QString());
    EXPECT_EQ(replay::paramsLine({{QStringLiteral("b"), QStringLiteral("1 2")}, {QStringLiteral("a"), QString()}}),
              QStringLiteral("b=1 2 a="));
}
