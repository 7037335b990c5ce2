/*
 * Sends node requests and direct hook calls from worker threads and checks what arrives in a task
 * held by an in-memory host. The fixture starts a simulated node, binds a client to it and
 * registers one task. The code under test reaches the host through an accessor function, and the
 * tests run the event loop until the expected entries have arrived before they inspect them. Node
 * calls block, so they run on a pool while the test thread drives the loop.
 */
#include "upload/requestDiagnostics.h"
#include "upload/serverLog.h"

#include "inMemoryHost.h"
#include "node/nodeInboxAPI.h"
#include "node/poolTask.h"
#include "peer/nodeInboxPeer.h"
#include "peer/peerServer.h"
#include "support/awaitTask.h"
#include "support/nodeRequests.h"
#include "support/tempDir.h"
#include "support/throwawaySshd.h"

#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/crypto.h>

#include <gtest/gtest.h>

#include <thread>

namespace quillmer {
namespace {

using test::InMemoryHost;

// A task, a node client bound to it, and the simulator's node behind the client.
class RequestDiagnosticsTest : public ::testing::Test {
protected:
    RequestDiagnosticsTest()
    {
        // The server has to listen first, because the client below is built from its base URL.
        const quint16 port = peer::NodeInboxPeer::listenWithPlainBeside(server);
        (void)port;
        client = NodeInboxAPI::create(server.baseUrl());
        // A recognisable text, so that a test can search the recorded curl commands for it.
        client->setTicket(QStringLiteral("ticket-5ecret"));
        SyncTask task;
        task.id = taskId;
        host.taskList.append(task);
        // With more than one thread, the cleanup job in the destructor could land on a thread that
        // made no request.
        pool.setMaxThreadCount(1);
    }

    ~RequestDiagnosticsTest() override
    {
        // The node client's TLS state lives on the pool's one thread; free it before the leak
        // checker looks at the end of the process.
        QtConcurrent::run(&pool, [] { OPENSSL_thread_stop(); }).waitForFinished();
    }

    // The accessor captures the fixture, so it must not be used after the fixture is gone.
    HostAccess access()
    {
        return [this]() -> EngineHost* { return &host; };
    }

    // Runs the event loop for up to 5 s until the task has at least this many log entries. A
    // timeout is not reported and a vanished task gives an empty list, so callers must check the
    // size themselves.
    QList<TaskLogEntry> logsAfter(qsizetype count)
    {
        (void)QTest::qWaitFor([&] { return host.task(taskId) && host.task(taskId)->logs.size() >= count; }, 5000);
        return host.task(taskId) ? host.task(taskId)->logs : QList<TaskLogEntry>{};
    }

    const QUuid taskId = QUuid::createUuid();
    test::TempDir storage;
    peer::PeerServer server;
    peer::NodeInboxPeer node{server, storage.path()};
    std::shared_ptr<NodeInboxAPI> client;
    InMemoryHost host;
    // Declared last and so destroyed first: the pool waits for its running jobs while the host and
    // server they use still exist.
    QThreadPool pool;
};

// The client is taken by value so that the coroutine frame keeps it alive across the suspension.
QCoro::Task<> capabilitiesThenSession(std::shared_ptr<NodeInboxAPI> client, QThreadPool* pool)
{
    // Both calls share one job, which fixes the order of the log lines checked later.
    const auto work = [client] {
        client->capabilities(5);
        client->createSession(test::sessionRequest(QString(64, u'a'), 10, QStringLiteral("a.mp4")));
    };
    co_await runOnPool(pool, work);
}

TEST_F(RequestDiagnosticsTest, EveryNodeRequestBecomesAnHttpCallLineOfTheTask)
{
    test::await(
        capabilitiesThenSession(client->withRequestDebug(RequestDiagnostics::hookFor(taskId, access())), &pool));

    const QList<TaskLogEntry> logs = logsAfter(2);
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[0].message, u"GET /v1/mac-inbox/capabilities");
    EXPECT_EQ(logs[1].message, u"POST /v1/mac-inbox/sessions");
    for (const TaskLogEntry& entry : logs) {
        EXPECT_EQ(entry.source, TaskLogSource::client);
        EXPECT_EQ(entry.stage, u"http");
        EXPECT_EQ(entry.code, u"http_call");
        ASSERT_TRUE(entry.curl);
        EXPECT_TRUE(entry.curl->startsWith(u"curl")) << entry.curl->toStdString();
        EXPECT_FALSE(entry.curl->contains(u"ticket-5ecret")) << entry.curl->toStdString();
        EXPECT_TRUE(entry.params);
    }
    EXPECT_NE(logs[0].id, logs[1].id);
}

TEST_F(RequestDiagnosticsTest, ControlPlaneRecordsFromAnyThreadLandInTheTaskAndLateOnesAreDropped)
{
    const RequestDebugHook hook = RequestDiagnostics::hookFor(taskId, access());
    // The join blocks the test thread, so a hook that waited for this thread's event loop would
    // hang here. The entry can only be picked up afterwards, in logsAfter.
    std::thread sender([&] {
        hook({QStringLiteral("POST /v1/mac-sync/upload-ticket"), QStringLiteral("category=duanshipin"),
              QStringLiteral("curl -X POST 'https://cp/v1/mac-sync/upload-ticket'")});
    });
    sender.join();
    const QList<TaskLogEntry> logs = logsAfter(1);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].message, u"POST /v1/mac-sync/upload-ticket");
    EXPECT_EQ(logs[0].params, u"category=duanshipin");

    // The task goes away before a record arrives; the record goes nowhere.
    host.taskList.clear();
    hook({QStringLiteral("GET /v1/mac-sync/profile"), QString(), QString()});
    // Gives the event loop time to deliver whatever the hook queued; the record must not bring the
    // task back.
    QTest::qWait(50);
    EXPECT_TRUE(host.taskList.isEmpty());
}

TEST_F(RequestDiagnosticsTest, ServerLogMergesTheNodesEventsAndIsSilentWhenItHasNone)
{
    const auto create = [this] {
        return client->createSession(test::sessionRequest(QString(64, u'b'), 10, QStringLiteral("b.mp4")));
    };
    // Blocks the test thread until the session exists, so the node must answer without this
    // thread's event loop.
    const InboxSession session = QtConcurrent::run(&pool, create).result();
    test::await(ServerLog::fetchInto(taskId, *session.session_id, client, access(), &pool));
    ASSERT_FALSE(host.mergedEvents.isEmpty());
    EXPECT_EQ(host.mergedEvents.first().code, u"session_created");

    const auto unreachable = NodeInboxAPI::create(QStringLiteral("http://127.0.0.1:%1").arg(test::freeLoopbackPort()));
    const struct {
        const char* name;
        std::shared_ptr<NodeInboxAPI> client;
        QString sessionId;
    } silent[] = {
        {"node down", unreachable, *session.session_id},
        {"unknown session", client, QStringLiteral("no-such-session")},
    };
    for (const auto& c : silent) {
        // Events left from an earlier fetch would otherwise hide a silent one.
        host.mergedEvents.clear();
        test::await(ServerLog::fetchInto(taskId, c.sessionId, c.client, access(), &pool));
        EXPECT_TRUE(host.mergedEvents.isEmpty()) << c.name;
    }
}

} // namespace
} // namespace quillmer
