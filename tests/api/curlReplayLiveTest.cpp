/*
 * Each test makes a call through the API client, takes the curl line that the debug hook stored
 * for it, puts the masked values back, runs the line in a shell and compares what the simulator
 * got from both senders. A replay must directly follow its call, because both the record and the
 * client's request are looked up as the latest ones. The last test differs: it builds a request
 * without sending it and turns it into a curl line itself, so the hook plays no part there.
 */
#include "simulatorFixture.h"

#include "net/apiCurlReplay.h"
#include "peer/curlRun.h"
#include "support/tempDir.h"

#include <QJsonDocument>

using namespace quillmer;
using namespace quillmer::test;

namespace {

// Runs each diagnostic curl line with the real curl, after putting the secrets the line masks
// back in, and checks that the simulator received what the client itself sent.
class CurlReplayLive : public SimulatorTest {
protected:
    // A piece of the curl line as the redactor shows it, paired with the text that has to stand
    // there for the replay to match.
    struct Secret {
        QString masked;
        QString clear;
    };

    void SetUp() override
    {
        SimulatorTest::SetUp();
        api->setOnRequestDebug([this](const MacSyncRequestDebug& d) { records.append(d); });
    }

    // Replays the last record and compares the two requests the simulator recorded last.
    void replayLast(const QList<Secret>& secrets, const QByteArray& rawBody = {})
    {
        // A fatal assertion in this helper ends only the helper; the calling test goes on with its
        // next call.
        ASSERT_FALSE(records.isEmpty());
        QString line = records.last().curl;
        for (const Secret& s : secrets) {
            // Without this check a mask that is not found would leave the line unchanged, and the
            // mismatch would only show up later as a differing header or body.
            ASSERT_TRUE(line.contains(s.masked)) << line.toStdString();
            line.replace(s.masked, s.clear);
        }
        if (!rawBody.isEmpty())
            dir.write(QStringLiteral("chunk.bin"), rawBody);
        // The copy is taken before curl runs, so its last entry is the client's request. One more
        // entry afterwards shows that the line sent exactly one request.
        const auto before = server.requests();
        const peer::CurlResult result = peer::runShell(line + QStringLiteral(" -o /dev/null"), dir.path());
        ASSERT_EQ(result.exitCode, 0) << line.toStdString() << "\n" << result.err.constData();

        const auto after = server.requests();
        ASSERT_EQ(after.size(), before.size() + 1);
        const peer::PeerRequest& client = before.last();
        const peer::PeerRequest& replayed = after.last();
        EXPECT_EQ(replayed.method, client.method);
        EXPECT_EQ(replayed.target, client.target);
        // A header missing on both sides counts as equal, so a replayed GET must not gain a
        // Content-Type that the client did not send.
        for (const char* name : {"Authorization", "Content-Type", "X-Content-Hash", "X-File-Name", "X-Size-Bytes"})
            EXPECT_EQ(replayed.header(name), client.header(name)) << name << " in " << line.toStdString();
        // JSON bodies are compared parsed, so member order and spacing may differ. Other bodies
        // must match byte for byte.
        if (client.header("Content-Type") == QByteArray("application/json"))
            EXPECT_EQ(QJsonDocument::fromJson(replayed.body), QJsonDocument::fromJson(client.body));
        else
            EXPECT_EQ(replayed.body, client.body);
    }

    // The mask comes from the redactor itself, so this helper keeps working if the masked form
    // changes.
    Secret bearer() const
    {
        const QString value = QStringLiteral("Bearer ") + token;
        return {ApiCurlReplay::redactBearer(value), value};
    }

    // Covers the key as well as the value, for instance "password":"demo-pass" with its quotes, so
    // that a mask shared by two members is replaced in the right one. The value is inserted
    // without JSON escaping and must hold no quotes or backslashes.
    static Secret jsonMember(const QString& key, const QString& value)
    {
        const QJsonObject masked = ApiCurlReplay::redactJSON(QJsonObject{{key, value}}, {key}).toObject();
        return {u'"' + key + QStringLiteral("\":\"") + masked[key].toString() + u'"',
                u'"' + key + QStringLiteral("\":\"") + value + u'"'};
    }

    QList<MacSyncRequestDebug> records;
    TempDir dir;
};

} // namespace

TEST_F(CurlReplayLive, SignInAndAuthenticatorStepsReplayAsSent)
{
    // The apostrophe in the last argument would end a single-quoted shell word early, so this call
    // also tests the quoting of the line.
    run(api->login(QStringLiteral("demo"), QStringLiteral("demo-pass"), QStringLiteral("D-1"),
                   QStringLiteral("my mac's")));
    replayLast({jsonMember(QStringLiteral("password"), QStringLiteral("demo-pass"))});

    const QString pending = QStringLiteral("pending-token-0123456789");
    script("POST", "/v1/mac-sync/mfa/verify", 400, R"({"message":"验证码错误"})");
    // The scripted 400 makes this call fail, but its request and record exist by then and can be
    // replayed like those of a successful call. Curl by default still exits with 0 on such a
    // status.
    failure(api->postMfa(QStringLiteral("/v1/mac-sync/mfa/verify"), pending, QStringLiteral("135790")));
    replayLast({jsonMember(QStringLiteral("mfa_pending_token"), pending),
                jsonMember(QStringLiteral("code"), QStringLiteral("135790"))});
}

TEST_F(CurlReplayLive, BearerRequestsReplayAsSent)
{
    run(api->syncProfile(token));
    replayLast({bearer()});
    run(api->uploadTicket(token, 12, QStringLiteral("incoming/long"), QStringLiteral("duanju")));
    replayLast({bearer()});
    // The client sends the hash as content_hash=abcdef. Since the targets are compared, the curl
    // line must carry the lower-cased form too.
    run(api->fetchAssetByHash(token, QStringLiteral("ABCdef")));
    replayLast({bearer()});
    run(api->logout(token));
    replayLast({bearer()});
}

TEST_F(CurlReplayLive, CoverReplacementReplaysWithTheImageFile)
{
    plane.addAsset(QStringLiteral("abc"),
                   QJsonObject{{QStringLiteral("asset"), QJsonObject{{QStringLiteral("id"), 1}}}});
    // 70002 bytes ending in a zero byte and 0xff, which neither a C string nor UTF-8 text could
    // carry. The explicit length keeps the zero byte from cutting the literal short.
    const QByteArray image = QByteArray(70000, '\x7f') + QByteArray("\0\xff", 2);
    run(api->replaceCoverOnCenter(token, QStringLiteral("abc"), QStringLiteral("海报 01.jpg"), image));
    replayLast({bearer()}, image);
    // One upload came from the client and one from curl, so the simulator accepted both.
    EXPECT_EQ(plane.coverUploads().size(), 2);
}

TEST_F(CurlReplayLive, AddressesWithSeveralQueryItemsReplayWhole)
{
    // A line pasted into a shell must send the whole address: a bare "&" would cut it there
    // and run the rest as a command of its own.
    HttpRequest request = api->request(QStringLiteral("/v1/mac-sync/asset-by-hash?content_hash=abc&id"), "GET");
    request.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    QString line = ApiCurlReplay::command(request, std::nullopt, ApiCurlReplay::defaultRedactKeys());
    line.replace(bearer().masked, bearer().clear);
    const peer::CurlResult result = peer::runShell(line + QStringLiteral(" -o /dev/null"), dir.path());
    ASSERT_EQ(result.exitCode, 0) << line.toStdString() << "\n" << result.err.constData();
    // The client only built its request, so the single one received is curl's.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().last().target, QByteArray("/v1/mac-sync/asset-by-hash?content_hash=abc&id"));
}
