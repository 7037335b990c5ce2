// Chunked uploads over the "quic" transport: the simulator's node with HTTP/3 on its HTTPS port
// number, and the engine's own node client with its QUIC carrier.
#include "engineFixture.h"

#include "peer/http3Listener.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>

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
    } cases[] = {
        {"one lost connection: sent again over QUIC", 1, "HTTP/3", 0, true},
        {"QUIC that keeps failing: finished over TCP", -1, "HTTP/1.1", 1, false},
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
        QThreadPool::globalInstance()->waitForDone();
    }
}

} // namespace
