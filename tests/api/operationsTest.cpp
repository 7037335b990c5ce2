/*
 * Drives the API client's operations against the simulator and checks three sides of each: the
 * request that arrived, the value or error text the caller gets, and the debug record handed to
 * the hook. Normal answers come from the simulated control plane, while scripted replies stand in
 * for refusals and malformed bodies. Later tests cover the base address, the moment the hook
 * fires, changes made from a second thread, and requests that are built and sent without an
 * operation around them.
 */
#include "simulatorFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <thread>

using namespace quillmer;
using namespace quillmer::test;
using peer::ControlPlane;

namespace {

class Operations : public SimulatorTest {
protected:
    QList<MacSyncRequestDebug> records;
    // Recording is opt-in, and only requests made after this call are stored. A later
    // setOnRequestDebug replaces this hook, which is why tests that need their own do not call it.
    void recordDebug()
    {
        api->setOnRequestDebug([this](const MacSyncRequestDebug& d) { records.append(d); });
    }
};

// 64 hex digits in upper case, so that a test can tell whether the client lower-cased the hash or
// sent it as given.
const QString kHash = QStringLiteral("ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789");

} // namespace

TEST_F(Operations, ProfileAndTargetsCarryTheBearerToken)
{
    recordDebug();
    const SyncProfile profile = run(api->syncProfile(token));
    EXPECT_EQ(profile, ControlPlane::demoAccount().profile);
    const QList<SyncTargetInfo> targets = run(api->fetchTargets(token));
    EXPECT_EQ(targets, *ControlPlane::demoAccount().profile.targets);

    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.header("Authorization"), "Bearer " + token.toUtf8());
        EXPECT_FALSE(r.header("Content-Type"));
    }
    // Counted before the stale-token call below, which makes a request of its own.
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].name, QStringLiteral("GET /v1/mac-sync/sync-profile"));
    EXPECT_EQ(records[1].name, QStringLiteral("GET /v1/mac-sync/targets"));
    EXPECT_EQ(records[1].params, QStringLiteral("Authorization=Bearer …"));
    // The token must be missing from the curl text as well as from the params, since the record is
    // meant for display.
    EXPECT_FALSE(records[1].curl.contains(token));

    EXPECT_EQ(failure(api->syncProfile(QStringLiteral("stale"))), QStringLiteral("登录已失效，请重新登录"));
}

TEST_F(Operations, ProfileAndTargetsJudgeStatusAndOk)
{
    // One reply is given to both calls, with the error text expected from each.
    struct Case {
        int status;
        QByteArray body;
        QString profileText;
        QString targetsText;
    };
    // A complete, valid profile for the 500 case: even with ok true and nothing missing, the
    // status alone makes the call fail.
    const QByteArray profile = QJsonDocument(ControlPlane::demoAccount().profile.encode())
                                   .toJson(QJsonDocument::Compact);
    // A message from the server wins over the built-in text. With {"ok":true} the profile call
    // fails because its profile is missing, while the targets call succeeds, which failure()
    // reports as "<no error>". In the last case the profile call again lacks its profile, but the
    // targets call stumbles over an entry without its required members and quotes the body.
    const Case cases[] = {
        {200, R"({"ok":true})", QStringLiteral("配置响应不完整"), QStringLiteral("<no error>")},
        {200, R"({"ok":false})", QStringLiteral("拉取配置失败"), QStringLiteral("拉取目标服务器失败")},
        {200, R"({"ok":false,"message":"停用"})", QStringLiteral("停用"), QStringLiteral("停用")},
        {401, R"({"message":"请重新登录"})", QStringLiteral("请重新登录"), QStringLiteral("请重新登录")},
        {500, R"({"ok":true,"sync_profile":)" + profile + "}", QStringLiteral("拉取配置失败"),
         QStringLiteral("拉取目标服务器失败")},
        {200, R"({"targets":[{"node_id":"n"}]})", QStringLiteral("配置响应不完整"),
         QStringLiteral("响应解析失败：{\"targets\":[{\"node_id\":\"n\"}]}")},
    };
    for (const Case& c : cases) {
        script("GET", "/v1/mac-sync/sync-profile", c.status, c.body);
        script("GET", "/v1/mac-sync/targets", c.status, c.body);
        EXPECT_EQ(failure(api->syncProfile(token)), c.profileText) << c.body.constData();
        EXPECT_EQ(failure(api->fetchTargets(token)), c.targetsText) << c.body.constData();
    }
    // A reply without a target list means no targets, not an error.
    script("GET", "/v1/mac-sync/targets", 200, R"({"require_target_choice":true})");
    EXPECT_TRUE(run(api->fetchTargets(token)).isEmpty());
}

TEST_F(Operations, UploadTicketSendsOnlyTheGivenMembers)
{
    recordDebug();
    struct Case {
        std::optional<qint64> pk;
        std::optional<QString> path;
        std::optional<QString> category;
        QByteArray body;
        QString params;
    };
    // The three members follow different rules. A node key of 0 or -5 is left out, and so is an
    // empty path, but a path of two spaces is sent as it is. The category is left out only when it
    // has no value: an empty string goes out as "category":"". So {0, "", ""} yields just
    // {"category":""}. With nothing to send the body is still {}, and the params show the masked
    // Authorization instead.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "{}", QStringLiteral("Authorization=Bearer …")},
        {0, QString(), QString(), R"({"category":""})", QStringLiteral("category=")},
        {-5, QStringLiteral("  "), std::nullopt, R"({"incoming_rel_path":"  "})",
         QStringLiteral("incoming_rel_path=  ")},
        {13, QStringLiteral("in/短剧"), QStringLiteral("duanju"),
         R"({"category":"duanju","collector_node_pk":13,"incoming_rel_path":"in/短剧"})",
         QStringLiteral("category=duanju&collector_node_pk=13&incoming_rel_path=in/短剧")},
    };
    for (const Case& c : cases) {
        // Both lists start empty for each case, so the counts of one below belong to this call
        // alone.
        server.clearRequests();
        records.clear();
        const UploadTicketResponse ticket = run(api->uploadTicket(token, c.pk, c.path, c.category));
        EXPECT_TRUE(plane.isValidTicket(ticket.ticket.value_or(QString())));
        const auto sent = server.requests();
        ASSERT_EQ(sent.size(), 1);
        // Compared parsed, so the order in which the members are written does not matter.
        EXPECT_EQ(QJsonDocument::fromJson(sent[0].body), QJsonDocument::fromJson(c.body)) << c.body.constData();
        EXPECT_EQ(sent[0].header("Content-Type"), QByteArray("application/json"));
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].params, c.params);
    }

    // The simulator maps key 13 to node-east-2 and knows no key 99, so this pair shows that the
    // chosen key reaches the server and decides the answer.
    const UploadTicketResponse ticket = run(api->uploadTicket(token, 13, std::nullopt, std::nullopt));
    EXPECT_EQ(ticket.node_id, QStringLiteral("node-east-2"));
    EXPECT_EQ(
        ticket.endpoints,
        QList<TicketEndpoint>({{QStringLiteral("http2"), QStringLiteral("control+transport"), server.baseUrl()}}));
    EXPECT_TRUE(ticket.expires_at.has_value());
    EXPECT_EQ(failure(api->uploadTicket(token, 99, std::nullopt, std::nullopt)),
              QStringLiteral("目标节点不存在或不可用"));

    script("POST", "/v1/mac-sync/upload-ticket", 200, R"({"ok":true})");
    // Only ok is set. The equality check proves that a sparse reply is accepted and that the
    // absent members stay unset instead of getting made-up values.
    UploadTicketResponse bare;
    bare.ok = true;
    EXPECT_EQ(run(api->uploadTicket(token, std::nullopt, std::nullopt, std::nullopt)), bare);
    script("POST", "/v1/mac-sync/upload-ticket", 200, R"({"ok":false})");
    EXPECT_EQ(failure(api->uploadTicket(token, std::nullopt, std::nullopt, std::nullopt)),
              QStringLiteral("upload-ticket 获取失败"));
    script("POST", "/v1/mac-sync/upload-ticket", 403, R"({"message":"无权上传"})");
    EXPECT_EQ(failure(api->uploadTicket(token, std::nullopt, std::nullopt, std::nullopt)), QStringLiteral("无权上传"));
}

TEST_F(Operations, AssetLookUpSendsTheLowerCasedHash)
{
    recordDebug();
    // An unknown hash is a normal answer with found set to false, not an error.
    const AssetByHashResponse missing = run(api->fetchAssetByHash(token, kHash));
    EXPECT_EQ(missing.found, false);
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].target, "/v1/mac-sync/asset-by-hash?content_hash=" + kHash.toLower().toUtf8());
    // value(0) gives a default record if the list is empty, so a missing record fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(records.value(0).name, QStringLiteral("GET mac-sync/asset-by-hash"));
    EXPECT_EQ(records.value(0).params, QStringLiteral("content_hash=") + kHash.toLower());

    // Stored under the upper-case hash but asked for in lower case, so the simulator has to match
    // hashes regardless of case.
    plane.addAsset(kHash,
                   QJsonDocument::fromJson(R"({
        "asset": {"id": 501, "asset_no": "A-501", "title": "第一集", "kind": 2, "series_id": 9, "episode_no": 1},
        "series": {"id": 9, "series_no": "S-9", "title": "剧", "episode_no": 1, "episode_title": "开端"},
        "distribute": [{"consumer_code": "tv", "status": "done", "updated_at": "2026-12-01T00:00:00Z"}]
    })")
                       .object());
    const AssetByHashResponse found = run(api->fetchAssetByHash(token, kHash));
    EXPECT_EQ(found.found, true);
    EXPECT_EQ(found.asset->id, 501);
    EXPECT_EQ(found.series->episode_title, QStringLiteral("开端"));
    EXPECT_EQ(found.distribute->value(0).consumer_code, QStringLiteral("tv"));

    script("GET", "/v1/mac-sync/asset-by-hash", 200, R"({"ok":false})");
    EXPECT_EQ(failure(api->fetchAssetByHash(token, kHash)), QStringLiteral("对账失败"));
    script("GET", "/v1/mac-sync/asset-by-hash", 404, R"({"message":"没有该素材"})");
    EXPECT_EQ(failure(api->fetchAssetByHash(token, kHash)), QStringLiteral("没有该素材"));
    // The id is a string here. It is not converted to 501; the whole reply is refused as
    // unreadable.
    script("GET", "/v1/mac-sync/asset-by-hash", 200, R"({"ok":true,"asset":{"id":"501"}})");
    EXPECT_TRUE(failure(api->fetchAssetByHash(token, kHash)).startsWith(QStringLiteral("响应解析失败：")));
}

TEST_F(Operations, CoverReplacementSendsTheImageWithItsHeaders)
{
    recordDebug();
    plane.addAsset(kHash,
                   QJsonDocument::fromJson(R"({"asset":{"id":7,"asset_no":"A-7"},
        "distribute":[{"consumer_code":"tv"}]})")
                       .object());
    // 4 + 5000 = 5004 bytes, the number expected in X-Size-Bytes and in the record's texts below.
    const QByteArray image = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(5000, '\x01');
    const QString name = QStringLiteral("封面 1+(a).jpg");

    const CoverReplaceResponse answer = run(api->replaceCoverOnCenter(token, kHash, name, image));
    EXPECT_EQ(answer.asset_id, 7);
    EXPECT_EQ(answer.redistributed, QList<QString>({QStringLiteral("tv")}));

    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 1);
    // Unlike the look-up, this operation sends the hash in the case it was given.
    EXPECT_EQ(sent[0].header("X-Content-Hash"), kHash.toUtf8());
    // The name travels as percent-encoded UTF-8, since a header cannot reliably carry the Chinese
    // characters. The space becomes %20, while the plus sign and the brackets stay as they are.
    EXPECT_EQ(sent[0].header("X-File-Name"), QByteArray("%E5%B0%81%E9%9D%A2%201+(a).jpg"));
    EXPECT_EQ(sent[0].header("X-Size-Bytes"), QByteArray("5004"));
    EXPECT_EQ(sent[0].header("Content-Type"), QByteArray("application/octet-stream"));
    EXPECT_EQ(sent[0].body, image);
    // The simulator decodes the header back to the original name, so the encoding loses nothing.
    EXPECT_EQ(plane.coverUploads().value(0).fileName, name);

    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].name, QStringLiteral("POST mac-sync/cover-replace（中央换封面）"));
    // The record shows the readable name and only the size of the body, never the image bytes.
    EXPECT_EQ(records[0].params,
              QStringLiteral("X-Content-Hash=") + kHash + QStringLiteral(" X-File-Name=") + name
                  + QStringLiteral(" body_bytes=5004"));
    EXPECT_TRUE(records[0].curl.endsWith(
        QStringLiteral("--data-binary @chunk.bin # body=5004 bytes; 将 chunk.bin 换成实际分片文件")));

    // An empty image is still sent.
    script("POST", "/v1/mac-sync/cover-replace", 200, R"({"ok":true})");
    run(api->replaceCoverOnCenter(token, kHash, QStringLiteral("a.jpg"), {}));
    EXPECT_EQ(server.requests().last().header("X-Size-Bytes"), QByteArray("0"));
    EXPECT_EQ(server.requests().last().header("Content-Length"), QByteArray("0"));

    struct Case {
        int status;
        QByteArray body;
        QString text;
    };
    // Success needs an explicit ok: a 200 with only {"result":"queued"} is refused, whereas
    // fetchTargets accepts a reply without ok. The text is taken from message first, then from
    // result, then from the built-in wording. So "busy" gives way to "稍后再试", and {} ends in the
    // general failure text.
    const Case refusals[] = {
        {200, R"({"result":"queued"})", QStringLiteral("queued")},
        {200, R"({})", QStringLiteral("中央换封面失败")},
        {200, R"({"ok":false,"result":"busy","message":"稍后再试"})", QStringLiteral("稍后再试")},
        {500, R"({"ok":true,"result":"half"})", QStringLiteral("half")},
    };
    for (const Case& c : refusals) {
        script("POST", "/v1/mac-sync/cover-replace", c.status, c.body);
        EXPECT_EQ(failure(api->replaceCoverOnCenter(token, kHash, QStringLiteral("a.jpg"), "x")), c.text);
    }
}

TEST_F(Operations, BaseUrlIsNormalisedAndUnusableOnesSendNothing)
{
    // Outer spaces and trailing slashes have to go, or the path would be appended after "// ". The
    // cleaned address is read back only after a request, because building one is what stores it.
    api->setBaseURLString(QStringLiteral("  ") + server.baseUrl() + QStringLiteral("// "));
    run(api->syncProfile(token));
    EXPECT_EQ(api->baseURLString(), server.baseUrl());

    recordDebug();
    // An empty address, an unsupported scheme and an https address without a host. Each is
    // rejected while the request is built, and the stored text stays exactly as it was set.
    for (const QString& base : {QString(), QStringLiteral("ftp://127.0.0.1"), QStringLiteral("https:///v1")}) {
        api->setBaseURLString(base);
        EXPECT_EQ(failure(api->fetchTargets(token)), MacSyncAPIError::badURL().description());
        EXPECT_EQ(api->baseURLString(), base);
    }
    EXPECT_TRUE(records.isEmpty());
    // The one request is the successful call at the top; the three rejected addresses added
    // neither a request nor a record.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(Operations, HookSeesEachRecordBeforeTheServerAnswers)
{
    QList<qsizetype> seenByServer;
    // The hook notes how many requests the server has at that moment. It sees 0 for the first call
    // and 1 for the second, so each record is delivered before its own request arrives.
    api->setOnRequestDebug([&](const MacSyncRequestDebug&) { seenByServer.append(server.requests().size()); });
    run(api->syncProfile(token));
    run(api->fetchTargets(token));
    EXPECT_EQ(seenByServer, QList<qsizetype>({0, 1}));

    // Changing the hook and the base URL from another thread while requests run is safe.
    std::atomic<bool> stop = false;
    // Read before the thread starts. The writer keeps setting this same address, so the requests
    // below still reach the simulator whichever write they see.
    const QString base = server.baseUrl();
    std::thread writer([&] {
        while (!stop) {
            api->setOnRequestDebug([](const MacSyncRequestDebug&) {});
            api->setBaseURLString(base);
            api->setOnRequestDebug({});
        }
    });
    for (int i = 0; i < 5; ++i)
        run(api->fetchTargets(token));
    stop = true;
    // The thread uses local variables by reference and must end before they do. Destroying a
    // std::thread that was not joined would also terminate the program.
    writer.join();
}

TEST_F(Operations, AnAddressSetWhileARequestIsBuiltIsKept)
{
    // The builder writes the normalised address back; an address set on another thread in the
    // meantime must outlive that write, or the user's new address is silently lost.
    const QString base = server.baseUrl();
    // Whether the two threads collide depends on timing, so the race is given many chances.
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> done = false;
        std::thread writer([&] {
            for (int i = 0; i < 200; ++i)
                api->setBaseURLString(base + QStringLiteral("/p%1").arg(i));
            done = true;
        });
        // Requests are only built, not sent, so that as many builds as possible overlap with the
        // writer's 200 changes.
        while (!done)
            api->request(QStringLiteral("/v1/mac-sync/targets"), "GET");
        writer.join();
        // The writer's last address ends in /p199. An older one here would mean that the builder
        // had written back a value it read before the final change.
        ASSERT_EQ(api->baseURLString(), base + QStringLiteral("/p199")) << "round " << round;
    }
}

TEST_F(Operations, RequestBuilderCarriesReportsWithoutADiagnosticRecord)
{
    recordDebug();
    // The builder sets only the default time-out of 60 seconds; the token, the content type and
    // the body are up to the caller.
    HttpRequest report = api->request(QStringLiteral("/v1/mac-sync/milestone"), "POST");
    EXPECT_EQ(report.timeout, std::chrono::milliseconds(60000));
    EXPECT_TRUE(report.headers.isEmpty());
    report.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    report.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    report.body = R"({"event":"upload_started","file_name":"a.mp4","device_id":"D","category":""})";
    // send() hands back the response with its status, and the caller judges it. The hook is not
    // called on this path, so the record list checked at the end stays empty although the report
    // reached the server.
    const HttpResponse answer = run(api->send(report));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(plane.milestones().value(0).value(QStringLiteral("event")), QStringLiteral("upload_started"));
    EXPECT_TRUE(records.isEmpty());
}
