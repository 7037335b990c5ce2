#include "engineFixture.h"
#include "support/awaitTask.h"

#include "base/clock.h"
#include "node/nodeInboxAPI.h"
#include "support/throwawaySshd.h"
#include "upload/negotiatorChooser.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmer {
namespace {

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

} // namespace
} // namespace quillmer
