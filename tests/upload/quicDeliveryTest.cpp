// Chunked uploads over the "quic" transport: the simulator's node with HTTP/3 on its HTTPS port
// number, and the engine's own node client with its QUIC carrier.
#include "engineFixture.h"

#include "base/clock.h"
#include "node/quicCarrier.h"
#include "peer/http3Listener.h"
#include "support/awaitTask.h"
#include "upload/negotiatorChooser.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace quillmer;
using namespace quillmer::test;

namespace {

constexpr qint64 kMiB = 1 << 20;
const QString kDowngrade = QStringLiteral("QUIC 传输失败，降级 HTTPS（TCP）分片重传");

TEST(QuicDelivery, AChunkWhoseQuicConnectionDiesIsSentAgainAndOnlyAPathThatKeepsFailingGoesOverTcp)
{
    const struct {
        const char* name;
        int lostConnections; // of chunk 1's requests; -1: every one
        QByteArray chunkOneVersion;
        int downgradeLines;
        bool othersOverQuic; // the other chunks on those connections, lost with them, too
        const char* transportName; // what the task says carried it
    } cases[] = {
        {"one lost connection: sent again over QUIC", 1, "HTTP/3", 0, true, "quic"},
        {"QUIC that keeps failing: finished over TCP", -1, "HTTP/1.1", 1, false, "http2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture f;
        peer::Http3Listener listener(f.server);
        listener.listen(f.port);
        f.node->setTransports(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("quic")},
                                                     {QStringLiteral("priority"), 0},
                                                     {QStringLiteral("endpoint"), f.server.baseUrl()}}});
        const QUuid id = f.addFile(QStringLiteral("clip.mp4"), 20 * kMiB);
        // Chunk 1's requests lose their connection once the task has its session.
        QString chunkOne;
        f.host.afterUpdate = [&](InMemoryHost& h, const QUuid& updated) {
            const SyncTask* t = h.task(id);
            if (!chunkOne.isEmpty() || updated != id || !t || !t->sessionId)
                return;
            chunkOne = QStringLiteral("/v1/mac-inbox/sessions/") + *t->sessionId + QStringLiteral("/chunks/1");
            listener.scriptFault("PUT", chunkOne.toUtf8(), peer::Http3Listener::Fault::closeConnection,
                                 c.lostConnections);
        };
        f.runEngine();

        const SyncTask* task = f.host.task(id);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->status, SyncTaskStatus::success) << task->error.value_or(QString()).toStdString();
        EXPECT_EQ(f.storedHash(id), sha256sumOf(task->localPath));
        QByteArrayList chunkOneVersions;
        for (const auto& r : f.server.requests()) {
            if (r.method != "PUT")
                continue;
            if (r.path == chunkOne.toUtf8()) {
                chunkOneVersions << r.version;
                continue;
            }
            if (c.othersOverQuic) {
                EXPECT_EQ(r.version, "HTTP/3") << r.path.toStdString();
            }
        }
        ASSERT_FALSE(chunkOneVersions.isEmpty());
        EXPECT_EQ(chunkOneVersions.last(), c.chunkOneVersion);
        const auto downgrades = std::count_if(task->logs.begin(), task->logs.end(), [](const TaskLogEntry& e) {
            return e.stage == u"negotiate" && e.code == u"downgrade" && e.message == kDowngrade;
        });
        EXPECT_EQ(downgrades, c.downgradeLines);
        EXPECT_EQ(task->transportName, QString::fromLatin1(c.transportName));
        QThreadPool::globalInstance()->waitForDone();
    }
}

// The transport each upload session the node was asked to open named, in order.
QStringList openedSessionTransports(const peer::PeerServer& server)
{
    QStringList transports;
    for (const peer::PeerRequest& request : server.requests("POST", "/v1/mac-inbox/sessions"))
        transports << QJsonDocument::fromJson(request.body).object().value(QStringLiteral("transport")).toString();
    return transports;
}

QJsonObject offered(const QString& name, const QString& endpoint)
{
    return QJsonObject{
        {QStringLiteral("name"), name}, {QStringLiteral("priority"), 0}, {QStringLiteral("endpoint"), endpoint}};
}

// How long the carriers of the tests below skip QUIC after a handshake failed.
constexpr auto kBlock = std::chrono::milliseconds(1500);

// Gives the engine's node clients carriers that skip QUIC for kBlock after a failed handshake.
void shortenQuicBlock(EngineFixture& f)
{
    f.engine->setNodeCarrier([] {
        return std::make_shared<QuicCarrier>(std::chrono::seconds(3), std::chrono::seconds(10), kBlock,
                                             std::chrono::minutes(10));
    });
}

// Uploads a new file; gives the transport its task names once it has succeeded.
QString uploadNamingTransport(EngineFixture& f, const QString& name)
{
    const QUuid id = f.addFile(name, 4 * kMiB);
    f.runEngine();
    const SyncTask* task = f.host.task(id);
    if (!task || task->status != SyncTaskStatus::success)
        return QStringLiteral("failed: ") + (task ? task->error.value_or(QString()) : QStringLiteral("gone"));
    return task->transportName.value_or(QString());
}

// Uploads a new file and expects it to go over HTTP/3, its node session opened as "quic".
void expectUploadOverQuic(EngineFixture& f, const QString& name)
{
    const qsizetype requestsBefore = f.server.requests().size();
    const qsizetype sessionsBefore = openedSessionTransports(f.server).size();
    EXPECT_EQ(uploadNamingTransport(f, name), QStringLiteral("quic"));
    EXPECT_EQ(openedSessionTransports(f.server).mid(sessionsBefore), QStringList{QStringLiteral("quic")});
    int puts = 0;
    for (const auto& r : f.server.requests().mid(requestsBefore)) {
        if (r.method == "PUT") {
            ++puts;
            EXPECT_EQ(r.version, "HTTP/3") << r.path.toStdString();
        }
    }
    EXPECT_GT(puts, 0);
}

// A node offering quic and http2 on one port whose UDP is dropped (its HTTP/3 listener never
// answers), and an engine choosing with `chooser`.
void startBehindSilentUdp(EngineFixture& f, peer::Http3Listener& listener, NegotiatorChooser& chooser)
{
    listener.setSilent(true);
    f.node->setTransports(QJsonArray{offered(QStringLiteral("quic"), f.server.baseUrl()),
                                     offered(QStringLiteral("http2"), f.server.baseUrl())});
    f.engine = std::make_unique<ParallelUploadEngine>(&f.host, &f.host, &chooser, f.waitClock, Clock::system());
}

TEST(QuicDelivery, ANodeWhoseUdpPortIsClosedIsReachedOverTcpAndTheLogSaysSo)
{
    // No HTTP/3 listener: the quic probe is answered only by the carrier's fall-back over TCP.
    const struct {
        const char* name;
        QStringList transports; // what the node offers
        QString downgradeLine;
        QString sessionTransport; // what the node session is opened with
    } cases[] = {
        {"with http2 offered too, http2 is chosen",
         {QStringLiteral("quic"), QStringLiteral("http2")},
         QStringLiteral("QUIC 探测仅经 HTTPS（TCP）回退送达，降级 HTTP/2"),
         QStringLiteral("http2")},
        {"with only quic offered, quic is used over TCP",
         {QStringLiteral("quic")},
         QStringLiteral("QUIC 暂不可用，经 HTTPS（TCP）回退承载上传"),
         QStringLiteral("quic")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture f;
        QJsonArray transports;
        for (const QString& name : c.transports)
            transports.append(offered(name, f.server.baseUrl()));
        f.node->setTransports(transports);
        NegotiatorChooser chooser(QStringLiteral("/nonexistent/rsync"));
        f.engine = std::make_unique<ParallelUploadEngine>(&f.host, &f.host, &chooser, f.waitClock, Clock::system());
        const QUuid id = f.addFile(QStringLiteral("clip.mp4"), 10 * kMiB);
        f.runEngine();

        const SyncTask* task = f.host.task(id);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->status, SyncTaskStatus::success) << task->error.value_or(QString()).toStdString();
        EXPECT_EQ(f.storedHash(id), sha256sumOf(task->localPath));
        // What the task shows names the transport that carried it, never QUIC.
        EXPECT_EQ(task->transportName, QStringLiteral("http2"));
        EXPECT_EQ(openedSessionTransports(f.server), QStringList{c.sessionTransport});
        QStringList negotiation;
        for (const TaskLogEntry& e : task->logs) {
            if (e.stage == u"negotiate")
                negotiation << e.code + u' ' + e.message;
        }
        ASSERT_EQ(negotiation.size(), 2) << negotiation.join(u'\n').toStdString();
        EXPECT_EQ(negotiation[0], u"downgrade " + c.downgradeLine);
        EXPECT_TRUE(negotiation[1].startsWith(u"transport_selected 选定协议 节点直连 · HTTP/2（QLUP/1）"))
            << negotiation[1].toStdString();
        const auto done = std::find_if(task->logs.begin(), task->logs.end(),
                                       [](const TaskLogEntry& e) { return e.code == u"success"; });
        ASSERT_NE(done, task->logs.end());
        EXPECT_FALSE(done->message.contains(u"QUIC")) << done->message.toStdString();
        for (const auto& r : f.server.requests()) {
            if (r.method == "PUT") {
                EXPECT_EQ(r.version, "HTTP/1.1") << r.path.toStdString();
            }
        }
        f.engine.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST(QuicDelivery, AChoiceMadeWhileUdpWasBlockedLastsOnlyAsLongAsTheCarriersBlock)
{
    // The node's UDP is filtered: its quic probe is answered over TCP, http2 is chosen, and the
    // carrier skips QUIC for the node for a while (shortened here). UDP comes back; once that
    // while is over, the next upload probes QUIC again and goes over it.
    EngineFixture f;
    peer::Http3Listener listener(f.server);
    listener.listen(f.port);
    NegotiatorChooser chooser(QStringLiteral("/nonexistent/rsync"));
    startBehindSilentUdp(f, listener, chooser);
    shortenQuicBlock(f);
    EXPECT_EQ(uploadNamingTransport(f, QStringLiteral("blocked.mp4")), QStringLiteral("http2"));

    listener.setSilent(false);
    std::this_thread::sleep_for(kBlock);
    expectUploadOverQuic(f, QStringLiteral("reopened.mp4"));
    EXPECT_EQ(openedSessionTransports(f.server), QStringList({QStringLiteral("http2"), QStringLiteral("quic")}));
    f.engine.reset();
    QThreadPool::globalInstance()->waitForDone();
}

// A network that drops UDP: the first upload pays QUIC's handshake wait once and goes over HTTP/2.
// What that taught is the session's, not its node clients': after a new ticket (and new clients),
// the next upload skips QUIC at once and sends the node no datagram at all.
TEST(QuicDelivery, ANewTicketOnANetworkThatDropsUdpPaysNoSecondHandshakeWait)
{
    EngineFixture f;
    peer::Http3Listener listener(f.server);
    listener.listen(f.port);
    NegotiatorChooser chooser(QStringLiteral("/nonexistent/rsync"));
    startBehindSilentUdp(f, listener, chooser);
    EXPECT_EQ(uploadNamingTransport(f, QStringLiteral("first.mp4")), QStringLiteral("http2"));
    const uint64_t datagrams = listener.bytesReceived();
    EXPECT_GT(datagrams, 0u);

    f.host.profile->upload.category = QStringLiteral("duanshipin");
    EXPECT_EQ(uploadNamingTransport(f, QStringLiteral("second.mp4")), QStringLiteral("http2"));
    EXPECT_EQ(f.requestCount("POST", QStringLiteral("/v1/mac-sync/upload-ticket")), 2);
    EXPECT_EQ(listener.bytesReceived(), datagrams);
    f.engine.reset();
    QThreadPool::globalInstance()->waitForDone();
}

TEST(QuicDelivery, TheLinkProbeWithUdpBlockedSaysWhatUploadsDoAndRemembersNothingThatKeepsQuicAway)
{
    // The node's UDP is filtered. The link probe chooses as an upload would: "http2" when the
    // node offers it, else its "quic" transport carried over HTTPS on TCP, before rsync. It counts
    // that quic transport as answering, selects the row chosen and names HTTPS on TCP in its
    // summary. What it chose lasts only while the carrier skips QUIC: once UDP is back and that
    // while is over, the next upload goes over QUIC.
    ASSERT_TRUE(QFileInfo(TransportNegotiator::defaultRsyncPath).isExecutable())
        << "rsync is installed by scripts/install-deps";
    const struct {
        const char* name;
        QStringList transports; // what the node offers
        const char* selected; // the transport of the row selected
    } cases[] = {
        {"quic only", {QStringLiteral("quic")}, "quic"},
        {"quic and http2", {QStringLiteral("quic"), QStringLiteral("http2")}, "http2"},
        {"quic and sftp, rsync present", {QStringLiteral("quic"), QStringLiteral("sftp")}, "quic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture f;
        peer::Http3Listener listener(f.server);
        listener.listen(f.port);
        listener.setSilent(true);
        QTcpServer sshd;
        ASSERT_TRUE(sshd.listen(QHostAddress::LocalHost));
        const QString base = f.server.baseUrl();
        QJsonArray transports;
        for (const QString& name : c.transports) {
            transports.append(offered(
                name, name == u"sftp" ? QStringLiteral("sftp://127.0.0.1:%1/inbox").arg(sshd.serverPort()) : base));
        }
        f.node->setTransports(transports);
        NegotiatorChooser chooser;
        f.engine = std::make_unique<ParallelUploadEngine>(&f.host, &f.host, &chooser, f.waitClock, Clock::system());
        shortenQuicBlock(f);

        const LinkProbeReport report = test::await(f.engine->probeAllLinks(*f.host.token, *f.host.profile));
        ASSERT_TRUE(report.ok) << report.summary.toStdString();
        const QString quicId = u"transport|"_qs + base + u"|quic|" + base;
        const auto quic = std::find_if(report.items.begin(), report.items.end(),
                                       [&](const LinkProbeItem& i) { return i.id == quicId; });
        ASSERT_NE(quic, report.items.end());
        EXPECT_TRUE(quic->ok);
        EXPECT_EQ(quic->detail, TransportNegotiator::quicOverTcpDetail);
        const auto selected = std::find_if(report.items.begin(), report.items.end(),
                                           [](const LinkProbeItem& i) { return i.selected; });
        ASSERT_NE(selected, report.items.end());
        EXPECT_EQ(selected->name, QString::fromLatin1(c.selected));
        EXPECT_EQ(selected->endpoint, base);
        EXPECT_EQ(report.controlURL, base);
        EXPECT_EQ(report.selectedTransport, QStringLiteral("http2"));
        EXPECT_EQ(report.selectedEndpoint, base);
        EXPECT_TRUE(report.summary.startsWith(u"就绪：节点直连 · HTTP/2（QLUP/1） · "_qs + base + u"（"))
            << report.summary.toStdString();

        listener.setSilent(false);
        std::this_thread::sleep_for(kBlock);
        expectUploadOverQuic(f, QStringLiteral("after-the-probe.mp4"));
        f.engine.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

} // namespace
