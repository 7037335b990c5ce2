// Chunked uploads over the "quic" transport: the simulator's node with HTTP/3 on its HTTPS port
// number, and the engine's own node client with its QUIC carrier.
#include "engineFixture.h"

#include "base/clock.h"
#include "node/quicCarrier.h"
#include "peer/http3Listener.h"
#include "upload/negotiatorChooser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    constexpr auto kBlock = std::chrono::milliseconds(1500);
    EngineFixture f;
    peer::Http3Listener listener(f.server);
    listener.listen(f.port);
    listener.setSilent(true);
    f.node->setTransports(QJsonArray{offered(QStringLiteral("quic"), f.server.baseUrl()),
                                     offered(QStringLiteral("http2"), f.server.baseUrl())});
    NegotiatorChooser chooser(QStringLiteral("/nonexistent/rsync"));
    f.engine = std::make_unique<ParallelUploadEngine>(&f.host, &f.host, &chooser, f.waitClock, Clock::system());
    f.engine->setNodeCarrier([kBlock] {
        return std::make_shared<QuicCarrier>(std::chrono::seconds(3), std::chrono::seconds(10), kBlock,
                                             std::chrono::minutes(10));
    });

    // Uploads a new file; gives the transport its task names once it has succeeded.
    const auto upload = [&f](const QString& name) -> QString {
        const QUuid id = f.addFile(name, 4 * kMiB);
        f.runEngine();
        const SyncTask* task = f.host.task(id);
        if (!task || task->status != SyncTaskStatus::success)
            return QStringLiteral("failed: ") + (task ? task->error.value_or(QString()) : QStringLiteral("gone"));
        return task->transportName.value_or(QString());
    };
    EXPECT_EQ(upload(QStringLiteral("blocked.mp4")), QStringLiteral("http2"));

    listener.setSilent(false);
    std::this_thread::sleep_for(kBlock);
    const qsizetype requestsBefore = f.server.requests().size();
    EXPECT_EQ(upload(QStringLiteral("reopened.mp4")), QStringLiteral("quic"));
    EXPECT_EQ(openedSessionTransports(f.server), QStringList({QStringLiteral("http2"), QStringLiteral("quic")}));
    int puts = 0;
    for (const auto& r : f.server.requests().mid(requestsBefore)) {
        if (r.method == "PUT") {
            ++puts;
            EXPECT_EQ(r.version, "HTTP/3") << r.path.toStdString();
        }
    }
    EXPECT_GT(puts, 0);
    f.engine.reset();
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace
