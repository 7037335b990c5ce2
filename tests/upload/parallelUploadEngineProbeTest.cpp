#include "engineFixture.h"
#include "support/awaitTask.h"

#include "base/clock.h"
#include "node/nodeInboxAPI.h"
#include "support/throwawaySshd.h"
#include "upload/directUnavailable.h"
#include "upload/negotiatorChooser.h"

#include <QCoroAsyncGenerator>

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace quillmer {
namespace {

// The node's capabilities (its one "http2" transport at its HTTPS base) announce a fingerprint
// that the certificate it serves does not have.
void announceAnotherCertificate(peer::PeerServer& server)
{
    const QJsonArray transports{QJsonObject{{QStringLiteral("name"), QStringLiteral("http2")},
                                            {QStringLiteral("priority"), 1},
                                            {QStringLiteral("endpoint"), server.baseUrl()}}};
    server.script("GET", "/v1/mac-inbox/capabilities",
                  peer::PeerReply::json(
                      200, {{"ok", true}, {"tls_fingerprint_sha256", QString(64, u'e')}, {"transports", transports}}),
                  -1);
}

// Requests `server` got over plain HTTP from request `from` on.
QStringList plainRequestsTo(const peer::PeerServer& server, qsizetype from = 0)
{
    QStringList plain;
    const QList<peer::PeerRequest> requests = server.requests();
    for (qsizetype i = from; i < requests.size(); ++i)
        if (!requests[i].tls)
            plain << QString::fromLatin1(requests[i].method + ' ' + requests[i].target);
    return plain;
}

class LinkProbeTest : public ::testing::Test {
protected:
    LinkProbeTest()
    {
        fx.engine = std::make_unique<ParallelUploadEngine>(&fx.host, &fx.host, &chooser, fx.waitClock, Clock::system());
        nodeA = fx.server.baseUrl();
        nodeB = QStringLiteral("https://127.0.0.1:%1").arg(test::freeLoopbackPort());
        // A choice left from before (node A's http2, probed under another key); a probe starts
        // from a clean slate.
        NodeTransport http2;
        http2.name = QStringLiteral("http2");
        http2.endpoint = nodeA;
        NodeCapabilities offered;
        offered.transports = QList<NodeTransport>{http2};
        const auto seeded = test::await(chooser.probeAll(stale, offered, NodeInboxAPI::create(nodeA), 3.0));
        EXPECT_EQ(seeded.chosen, 0);
    }

    LinkProbeReport probe() { return test::await(fx.engine->probeAllLinks(*fx.host.token, *fx.host.profile)); }

    const LinkProbeItem* item(const LinkProbeReport& report, const QString& id)
    {
        const auto it = std::find_if(report.items.begin(), report.items.end(),
                                     [&](const LinkProbeItem& i) { return i.id == id; });
        return it == report.items.end() ? nullptr : &*it;
    }

    // Uploads one file of `size` bytes; its task.
    const SyncTask& upload(const QString& name, qint64 size = 3000)
    {
        const QUuid id = fx.addFile(name, size);
        fx.runEngine();
        return *fx.host.task(id);
    }
    // Requests the simulator got over plain HTTP from request `from` on.
    QStringList plainRequests(qsizetype from = 0) const { return plainRequestsTo(fx.server, from); }

    const QString stale = QStringLiteral("https://stale.example");
    NegotiatorChooser chooser;
    test::EngineFixture fx;
    QString nodeA;
    QString nodeB;
};

TEST_F(LinkProbeTest, ReportsEveryTransportOfTwoNodesOneOfThemDown)
{
    // Node A is the simulator; node B, named by the ticket as a second control plane, is down.
    fx.plane->setTicketEndpoints(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("http2")},
                                                        {QStringLiteral("role"), QStringLiteral("control+transport")},
                                                        {QStringLiteral("url"), nodeA}},
                                            QJsonObject{{QStringLiteral("name"), QStringLiteral("backup")},
                                                        {QStringLiteral("role"), QStringLiteral("control")},
                                                        {QStringLiteral("url"), QString(nodeB + u'/')}}});
    const QString closedSftp = QStringLiteral("sftp://127.0.0.1:%1").arg(test::freeLoopbackPort());
    fx.node->setTransports(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("sftp")},
                                                  {QStringLiteral("priority"), 1},
                                                  {QStringLiteral("endpoint"), closedSftp}},
                                      QJsonObject{{QStringLiteral("name"), QStringLiteral("http2")},
                                                  {QStringLiteral("priority"), 1},
                                                  {QStringLiteral("endpoint"), nodeA}},
                                      QJsonObject{{QStringLiteral("name"), QStringLiteral("webdav")},
                                                  {QStringLiteral("priority"), 1},
                                                  {QStringLiteral("endpoint"), nodeA}}});

    const LinkProbeReport report = probe();

    ASSERT_TRUE(report.ok) << report.summary.toStdString();
    EXPECT_EQ(report.selectedTransport, u"http2");
    EXPECT_EQ(report.selectedEndpoint, nodeA);
    EXPECT_EQ(report.controlURL, nodeA);
    EXPECT_EQ(report.nodeId, u"node-east-1");
    ASSERT_TRUE(report.tlsFingerprintPrefix);
    EXPECT_EQ(report.tlsFingerprintPrefix->size(), 12);

    // The ticket's two endpoints, without the trailing slash.
    ASSERT_TRUE(item(report, u"ticket|backup|"_qs + nodeB));
    EXPECT_EQ(item(report, u"ticket|backup|"_qs + nodeB)->detail, u"控制面候选");

    // Node A answers over HTTPS and over plain HTTP beside it; node B on neither.
    const QString plainA = QStringLiteral("http://127.0.0.1:%1").arg(fx.port + 1);
    ASSERT_TRUE(item(report, u"control|"_qs + nodeA));
    EXPECT_TRUE(item(report, u"control|"_qs + nodeA)->ok);
    ASSERT_TRUE(item(report, u"control|"_qs + plainA));
    EXPECT_TRUE(item(report, u"control|"_qs + plainA)->detail->endsWith(u"明文mgmt兜底"));
    ASSERT_TRUE(item(report, u"control|"_qs + nodeB));
    EXPECT_FALSE(item(report, u"control|"_qs + nodeB)->ok);
    EXPECT_TRUE(item(report, u"control|"_qs + nodeB)->latencyMs);

    // On node A: HTTP/2 answers and is selected, sftp does not, webdav is skipped.
    const LinkProbeItem* http2 = item(report, u"transport|"_qs + nodeA + u"|http2|" + nodeA);
    ASSERT_TRUE(http2);
    EXPECT_TRUE(http2->ok);
    EXPECT_TRUE(http2->selected);
    const LinkProbeItem* sftp = item(report, u"transport|"_qs + nodeA + u"|sftp|" + closedSftp);
    ASSERT_TRUE(sftp);
    EXPECT_FALSE(sftp->ok);
    ASSERT_TRUE(item(report, u"transport|"_qs + nodeA + u"|webdav|skip"));
    EXPECT_EQ(item(report, u"transport|"_qs + nodeA + u"|webdav|skip")->detail, u"本机不支持（已跳过）");
    EXPECT_EQ(
        std::count_if(report.items.begin(), report.items.end(), [](const LinkProbeItem& i) { return i.selected; }), 1);

    // The fingerprint the plain base announces pins nothing (only what comes over TLS may), so
    // HTTP/2 answers through node A's HTTPS base and through the plain one beside it.
    EXPECT_TRUE(report.summary.startsWith(u"就绪：节点直连 · HTTP/2（QLUP/1） · "_qs + nodeA + u"（"))
        << report.summary.toStdString();
    EXPECT_TRUE(report.summary.endsWith(u"；可用传输 2 条")) << report.summary.toStdString();
    EXPECT_EQ(chooser.negotiator().cachedTransport(stale), std::nullopt);
    ASSERT_TRUE(chooser.negotiator().cachedTransport(nodeA));
    EXPECT_EQ(chooser.negotiator().cachedTransport(nodeA)->endpoint, nodeA);

    const QString text = report.plainTextReport();
    EXPECT_TRUE(text.contains(u"[OK] 传输 · HTTP/2 "_qs + nodeA)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"[SELECTED]"));
    EXPECT_TRUE(text.contains(u"[FAIL] 控制面 · control "_qs + nodeB)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"本机不支持（已跳过）"));
}

TEST_F(LinkProbeTest, NothingAnsweringGivesTheCountsOfFailedControlPlanes)
{
    fx.node->setTransports(QJsonArray{QJsonObject{
        {QStringLiteral("name"), QStringLiteral("sftp")},
        {QStringLiteral("priority"), 1},
        {QStringLiteral("endpoint"), QStringLiteral("sftp://127.0.0.1:%1").arg(test::freeLoopbackPort())}}});
    const LinkProbeReport report = probe();
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.error, report.summary);
    // The simulator answers on its HTTPS base and the plain one beside it.
    EXPECT_EQ(report.summary, u"无可用传输链路（控制面失败 0 / 候选 2）");
    EXPECT_EQ(report.controlURL, nodeA);
    EXPECT_EQ(chooser.negotiator().cachedTransport(nodeA), std::nullopt);
}

TEST_F(LinkProbeTest, EndsEarlyWithoutDirectUploadOrTicket)
{
    SyncProfile profile = *fx.host.profile;
    profile.upload.direct_upload = false;
    LinkProbeReport report = test::await(fx.engine->probeAllLinks(*fx.host.token, profile));
    EXPECT_EQ(report.summary, u"未开启节点直连（direct_upload），无法探测上传链路");
    EXPECT_FALSE(report.ok);

    fx.host.token = QStringLiteral("not-a-token");
    report = test::await(fx.engine->probeAllLinks(*fx.host.token, *fx.host.profile));
    EXPECT_FALSE(report.ok);
    EXPECT_TRUE(report.summary.startsWith(u"upload-ticket 失败：")) << report.summary.toStdString();
    EXPECT_EQ(report.error, report.summary);
    EXPECT_TRUE(report.items.isEmpty());
    EXPECT_TRUE(chooser.negotiator().cachedTransport(stale));
}

// A node whose HTTPS answer is refused for its pin: the probe reaches it as uploads do, so the
// plain base of the same host is shown unusable for the pin, gets no request, and nothing is
// ready. The upload after it fails with the same reason.
TEST_F(LinkProbeTest, ANodeWhosePinIsRefusedIsNotReadyOverItsPlainBase)
{
    announceAnotherCertificate(fx.server);
    const LinkProbeReport report = probe();

    EXPECT_FALSE(report.ok) << report.summary.toStdString();
    EXPECT_EQ(report.summary, u"无可用传输链路（控制面失败 1 / 候选 2）");
    EXPECT_FALSE(report.selectedTransport);
    EXPECT_TRUE(
        std::none_of(report.items.begin(), report.items.end(), [](const LinkProbeItem& i) { return i.selected; }));
    const QString plainA = QStringLiteral("http://127.0.0.1:%1").arg(fx.port + 1);
    const LinkProbeItem* plain = item(report, u"control|"_qs + plainA);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->ok);
    EXPECT_EQ(plain->detail, u"节点证书指纹校验失败");
    EXPECT_FALSE(plain->latencyMs);
    EXPECT_EQ(plainRequests(), QStringList());

    const SyncTask& task = upload(QStringLiteral("refused.mp4"));
    EXPECT_EQ(task.status, SyncTaskStatus::failed);
    EXPECT_TRUE(task.error->startsWith(u"节点直连不可用："_qs + plainA + u"：节点证书指纹校验失败"))
        << task.error->toStdString();
    EXPECT_EQ(plainRequests(), QStringList());
}

// The node changed its certificate and announces the new one: the probe re-pins over TLS and
// is ready over HTTPS, and the upload after it goes through.
TEST_F(LinkProbeTest, ANodeThatChangedItsCertificateAndAnnouncesItIsReadyOverHttps)
{
    ASSERT_EQ(upload(QStringLiteral("before.mp4")).status, SyncTaskStatus::success);
    fx.server.setIdentity(peer::TlsIdentity::generate());
    const qsizetype before = fx.server.requests().size();

    const LinkProbeReport report = probe();
    ASSERT_TRUE(report.ok) << report.summary.toStdString();
    EXPECT_TRUE(report.summary.startsWith(u"就绪：节点直连 · HTTP/2（QLUP/1） · "_qs + nodeA + u"（"))
        << report.summary.toStdString();
    EXPECT_EQ(report.tlsFingerprintPrefix, fx.server.identity().sha256Fingerprint().left(12));

    const SyncTask& task = upload(QStringLiteral("after.mp4"));
    EXPECT_EQ(task.status, SyncTaskStatus::success) << task.error.value_or(QString()).toStdString();
    // The plain base answers the probe in clear (it holds no ticket of a pinned client), and
    // nothing of the upload goes there.
    for (const QString& request : plainRequests(before))
        EXPECT_TRUE(request.startsWith(u"GET /v1/mac-inbox/capabilities")) << request.toStdString();
}

// After a link probe has made a client for every base, the server log is read over TLS while TLS
// answers, and never from the plain base of a host whose pin was refused.
TEST_F(LinkProbeTest, TheServerLogGoesOverTlsAndNeverToThePlainBaseOfARefusedHost)
{
    const SyncTask& task = upload(QStringLiteral("logged.mp4"));
    ASSERT_EQ(task.status, SyncTaskStatus::success);
    const QUuid taskId = task.id;
    const QString sessionId = *task.sessionId;
    const QByteArray logPath = "/v1/mac-inbox/sessions/" + sessionId.toLatin1() + "/log";
    const auto logReads = [&](qsizetype from) {
        QList<bool> tls;
        const QList<peer::PeerRequest> requests = fx.server.requests();
        for (qsizetype i = from; i < requests.size(); ++i)
            if (requests[i].path == logPath)
                tls << requests[i].tls;
        return tls;
    };

    ASSERT_TRUE(probe().ok);
    qsizetype before = fx.server.requests().size();
    for (int i = 0; i < 3; ++i)
        test::await(fx.engine->fetchServerLog(taskId, sessionId));
    EXPECT_EQ(logReads(before), QList<bool>({true, true, true}));
    EXPECT_FALSE(fx.host.mergedEvents.isEmpty());

    announceAnotherCertificate(fx.server);
    EXPECT_FALSE(probe().ok);
    before = fx.server.requests().size();
    fx.host.mergedEvents.clear();
    test::await(fx.engine->fetchServerLog(taskId, sessionId));
    EXPECT_EQ(logReads(before), QList<bool>());
    EXPECT_EQ(plainRequests(before), QStringList());
    EXPECT_TRUE(fx.host.mergedEvents.isEmpty());
}

// The refusal outlives the node clients a new ticket drops: when the HTTPS base then refuses
// connections (someone in the middle now blocks it), neither uploads nor the server log fall
// back to the plain base of that host.
TEST_F(LinkProbeTest, ARefusedHostStaysRefusedAfterANewTicket)
{
    peer::PeerServer nodeServer;
    const quint16 nodePort = peer::NodeInboxPeer::listenWithPlainBeside(nodeServer);
    peer::NodeInboxPeer node(nodeServer, fx.dir.filePath(QStringLiteral("other-node")));
    fx.plane->setTicketNode(nodeServer.baseUrl());
    announceAnotherCertificate(nodeServer);
    EXPECT_FALSE(probe().ok);

    // A new ticket (the folder's category changed), and the node's HTTPS port now refuses
    // connections while its plain port still listens.
    fx.host.profile->upload.category = QStringLiteral("duanshipin");
    nodeServer.stop();
    peer::PeerServer plainOnly;
    plainOnly.listenPlain(nodePort + 1);

    const SyncTask& task = upload(QStringLiteral("blocked.mp4"));
    EXPECT_EQ(fx.requestCount("POST", QStringLiteral("/v1/mac-sync/upload-ticket")), 2);
    EXPECT_EQ(task.status, SyncTaskStatus::failed);
    EXPECT_TRUE(task.error->contains(u"：节点证书指纹校验失败")) << task.error->toStdString();
    EXPECT_TRUE(plainOnly.requests().isEmpty()) << plainOnly.requests().first().target.constData();
    test::await(fx.engine->fetchServerLog(task.id, QStringLiteral("s-any")));
    EXPECT_TRUE(plainOnly.requests().isEmpty()) << plainOnly.requests().first().target.constData();
}

// Two HTTPS bases of one host (two nodes the ticket names), both refused for their pins: when one
// of them is pinned again, by a new ticket's walk, the other stays refused and is read with the
// re-pin read, which its node, announcing another certificate than the one it serves, fails.
TEST_F(LinkProbeTest, ARepinOfOneBaseOfAHostLeavesItsOtherBaseRefused)
{
    peer::PeerServer firstServer;
    peer::PeerServer secondServer;
    peer::NodeInboxPeer::listenWithPlainBeside(firstServer);
    peer::NodeInboxPeer::listenWithPlainBeside(secondServer);
    peer::NodeInboxPeer first(firstServer, fx.dir.filePath(QStringLiteral("first")));
    peer::NodeInboxPeer second(secondServer, fx.dir.filePath(QStringLiteral("second")));
    const QString firstBase = firstServer.baseUrl();
    const QString secondBase = secondServer.baseUrl();
    fx.plane->setTicketNode(firstBase);
    fx.plane->setTicketEndpoints(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("http2")},
                                                        {QStringLiteral("role"), QStringLiteral("control")},
                                                        {QStringLiteral("url"), firstBase}},
                                            QJsonObject{{QStringLiteral("name"), QStringLiteral("backup")},
                                                        {QStringLiteral("role"), QStringLiteral("control")},
                                                        {QStringLiteral("url"), secondBase}}});
    const auto controlOk = [&](const LinkProbeReport& report, const QString& base) {
        const LinkProbeItem* control = item(report, u"control|"_qs + base);
        return control && control->ok;
    };
    LinkProbeReport report = probe();
    ASSERT_TRUE(controlOk(report, firstBase) && controlOk(report, secondBase)) << report.summary.toStdString();

    // Both change their certificates and announce another one: both are refused.
    for (peer::PeerServer* server : {&firstServer, &secondServer}) {
        server->setIdentity(peer::TlsIdentity::generate());
        announceAnotherCertificate(*server);
    }
    report = probe();
    EXPECT_FALSE(controlOk(report, firstBase));
    EXPECT_FALSE(controlOk(report, secondBase));

    // A new ticket; the first node announces the certificate it serves again.
    fx.host.profile->upload.category = QStringLiteral("duanshipin");
    firstServer.clearScripts();
    const qsizetype firstBefore = firstServer.requests().size();
    const qsizetype secondBefore = secondServer.requests().size();
    report = probe();
    EXPECT_EQ(fx.requestCount("POST", QStringLiteral("/v1/mac-sync/upload-ticket")), 2);
    EXPECT_TRUE(controlOk(report, firstBase)) << report.plainTextReport().toStdString();
    const LinkProbeItem* secondControl = item(report, u"control|"_qs + secondBase);
    ASSERT_TRUE(secondControl);
    EXPECT_FALSE(secondControl->ok);
    EXPECT_EQ(secondControl->detail, u"节点证书指纹校验失败");
    // Neither host's plain base is asked while the second base stays refused.
    EXPECT_EQ(plainRequestsTo(firstServer, firstBefore), QStringList());
    EXPECT_EQ(plainRequestsTo(secondServer, secondBefore), QStringList());
}

// The server log is the node's, whatever its transports do: on a node whose HTTPS base answers
// while none of its transports does (a session that broke off mid-way), "刷新服务端" reads the
// log once, over TLS, and never from the plain base beside it. When no base answers, the task's
// log says so.
TEST_F(LinkProbeTest, TheServerLogIsReadWhereTheNodeAnswersWhateverItsTransportsDo)
{
    const SyncTask& task = upload(QStringLiteral("broke-off.mp4"));
    ASSERT_EQ(task.status, SyncTaskStatus::success);
    const QUuid taskId = task.id;
    const QString sessionId = *task.sessionId;
    fx.node->setTransports(QJsonArray{QJsonObject{
        {QStringLiteral("name"), QStringLiteral("http2")},
        {QStringLiteral("priority"), 1},
        {QStringLiteral("endpoint"), QStringLiteral("https://127.0.0.1:%1").arg(test::freeLoopbackPort())}}});
    // Only the plain base beside it is ready for uploads (its HTTP/2 transport is that base itself).
    const QString plainA = QStringLiteral("http://127.0.0.1:%1").arg(fx.port + 1);
    EXPECT_EQ(probe().selectedEndpoint, plainA);

    const QByteArray logPath = "/v1/mac-inbox/sessions/" + sessionId.toLatin1() + "/log";
    qsizetype before = fx.server.requests().size();
    fx.host.mergedEvents.clear();
    test::await(fx.engine->fetchServerLog(taskId, sessionId));
    QList<bool> logReads;
    const QList<peer::PeerRequest> requests = fx.server.requests();
    for (qsizetype i = before; i < requests.size(); ++i)
        if (requests[i].path == logPath)
            logReads << requests[i].tls;
    EXPECT_EQ(logReads, QList<bool>{true});
    EXPECT_EQ(plainRequests(before), QStringList());
    EXPECT_FALSE(fx.host.mergedEvents.isEmpty());
    EXPECT_FALSE(fx.host.logCodes(taskId).contains(u"server_log/fetch_failed"));

    // The node goes away: no base answers, and the log says why.
    fx.server.stop();
    test::await(fx.engine->fetchServerLog(taskId, sessionId));
    const SyncTask* after = fx.host.task(taskId);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->logs.last().code, u"fetch_failed");
    EXPECT_EQ(after->logs.last().stage, u"server_log");
    EXPECT_TRUE(after->logs.last().message.startsWith(u"服务端日志拉取失败："_qs + plainA + u"："))
        << after->logs.last().message.toStdString();
}

// Reads the event stream of session `id` through `api` to its end; whether it ended with a failure.
QCoro::Task<bool> eventsFail(std::shared_ptr<NodeInboxAPI> api, QString id)
{
    try {
        QCoro::AsyncGenerator<InboxSession> events = api->events(id);
        auto it = co_await events.begin();
        while (it != events.end())
            co_await ++it;
    } catch (...) {
        co_return true;
    }
    co_return false;
}

// A refusal met by a node client that a new ticket has already replaced (a delivery's client, an
// event stream, a read in flight) is the session's: once the node changed its certificate and
// announces another one, the next ticket's walk reads its HTTPS base with the re-pin read, which
// refuses the node, and never asks the plain base beside it.
TEST(PinRefusalOfTheSession, ARefusalMetByAClientOfAnEarlierTicketKeepsTheNodeRefused)
{
    const struct {
        const char* name;
        std::function<void(NodeInboxAPI&)> meetRefusal;
    } cases[] = {
        {"a capabilities read", [](NodeInboxAPI& api) { EXPECT_ANY_THROW(api.capabilities(8.0)); }},
        {"a session request", [](NodeInboxAPI& api) { EXPECT_ANY_THROW(api.sessionSnapshot(QStringLiteral("s-1"))); }},
        {"the event stream",
         [](NodeInboxAPI& api) {
             EXPECT_TRUE(test::await(eventsFail(api.shared_from_this(), QStringLiteral("s-1"))));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The node is a server of its own; the ticket names it, then the simulator, then it again.
        test::EngineFixture fx;
        peer::PeerServer nodeServer;
        peer::NodeInboxPeer::listenWithPlainBeside(nodeServer);
        peer::NodeInboxPeer node(nodeServer, fx.dir.filePath(QStringLiteral("other-node")));
        fx.plane->setTicketNode(nodeServer.baseUrl());
        const NodeContext earlier = test::await(fx.engine->prepareNode(*fx.host.token, *fx.host.profile));
        ASSERT_EQ(earlier.endpointKey, nodeServer.baseUrl());

        fx.plane->setTicketNode(fx.server.baseUrl());
        fx.host.profile->upload.category = QStringLiteral("duanshipin");
        EXPECT_EQ(test::await(fx.engine->prepareNode(*fx.host.token, *fx.host.profile)).endpointKey,
                  fx.server.baseUrl());

        nodeServer.setIdentity(peer::TlsIdentity::generate());
        announceAnotherCertificate(nodeServer);
        c.meetRefusal(*earlier.api);

        fx.plane->setTicketNode(nodeServer.baseUrl());
        fx.host.profile->upload.category = QStringLiteral("duanju");
        const qsizetype before = nodeServer.requests().size();
        QString failure;
        try {
            test::await(fx.engine->prepareNode(*fx.host.token, *fx.host.profile));
        } catch (const DirectUnavailable& e) {
            failure = e.description();
        }
        EXPECT_EQ(fx.requestCount("POST", QStringLiteral("/v1/mac-sync/upload-ticket")), 3);
        EXPECT_TRUE(failure.endsWith(u"：节点证书指纹校验失败")) << failure.toStdString();
        EXPECT_EQ(plainRequestsTo(nodeServer, before), QStringList());
    }
}

// A node offering two endpoints of one name whose first takes the connection and says nothing:
// the probe selects the second, and the next uploads use it without trying the first again.
TEST_F(LinkProbeTest, OfTwoEndpointsOfOneNameTheOneThatAnsweredIsRemembered)
{
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&mute, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = mute.nextPendingConnection()) {
            ++connections;
            socket->abort();
            socket->deleteLater();
        }
    });
    const QString first = QStringLiteral("https://127.0.0.1:%1").arg(mute.serverPort());
    fx.node->setTransports(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("http2")},
                                                  {QStringLiteral("priority"), 1},
                                                  {QStringLiteral("endpoint"), first}},
                                      QJsonObject{{QStringLiteral("name"), QStringLiteral("http2")},
                                                  {QStringLiteral("priority"), 1},
                                                  {QStringLiteral("endpoint"), nodeA}}});

    const LinkProbeReport report = probe();
    ASSERT_TRUE(report.ok) << report.summary.toStdString();
    EXPECT_EQ(report.selectedEndpoint, nodeA);
    ASSERT_TRUE(item(report, u"transport|"_qs + nodeA + u"|http2|" + first));
    EXPECT_FALSE(item(report, u"transport|"_qs + nodeA + u"|http2|" + first)->ok);
    EXPECT_GT(connections, 0);

    const int probed = connections;
    for (const QString& name : {QStringLiteral("one.mp4"), QStringLiteral("two.mp4")}) {
        const SyncTask& task = upload(name);
        EXPECT_EQ(task.status, SyncTaskStatus::success) << task.error.value_or(QString()).toStdString();
        const auto selected = std::find_if(task.logs.begin(), task.logs.end(),
                                           [](const TaskLogEntry& e) { return e.code == u"transport_selected"; });
        ASSERT_NE(selected, task.logs.end());
        EXPECT_TRUE(selected->message.contains(u" · "_qs + nodeA)) << selected->message.toStdString();
    }
    EXPECT_EQ(connections, probed);
}

} // namespace
} // namespace quillmer
