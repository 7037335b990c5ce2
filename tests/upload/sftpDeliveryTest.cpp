/*
 * Delivers files to a simulated node through a real ssh server and checks the resulting task
 * state, log lines and milestones. A job carries two coroutine functions, one that opens the
 * session and one that completes it, and the copy runs between them; tests replace one of these
 * parts, the rsync program or the node's answer to provoke a given outcome. A result of true means
 * the caller has nothing left to do, even if the task was skipped, paused, failed or removed.
 * False means the file still has to go another way.
 */
#include "upload/sftpDelivery.h"

#include "base/json.h"
#include "inMemoryHost.h"
#include "node/nodeInboxError.h"
#include "node/nodeInboxNW.h"
#include "node/poolTask.h"
#include "peer/nodeInboxPeer.h"
#include "peer/peerServer.h"
#include "support/awaitTask.h"
#include "support/tempDir.h"
#include "support/testData.h"
#include "support/throwawaySshd.h"
#include "upload/rsyncRunner.h"
#include "upload/waitClock.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillmer {
using quillmer::test::randomBytes;
using quillmer::test::sha256sum;

namespace {

using test::InMemoryHost;

// Blocks the calling thread until the node has answered, so the coroutines below run it on a pool
// thread.
NodeInboxNW::Response exchange(const QString& url, const QString& method, const QByteArray& body)
{
    return NodeInboxNW::request(QUrl(url), method,
                                {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}, body, 10);
}

InboxSession decodeSession(const NodeInboxNW::Response& response)
{
    // The body is decoded before the status is checked, so that the node's own message can go into
    // the error. An error answer therefore has to be decodable as a session too.
    const InboxSession session = json::decodeDocument<InboxSession>(response.body);
    if (response.status >= 400)
        throw NodeInboxError::http(response.status, session.message.value_or(QString()));
    return session;
}

// The two node calls the delivery needs, made with the one-shot client against the simulator.
// (Each exchange is a named lambda passed by reference: GCC 12 destroys a by-value argument of a
// coroutine called inside a co_await expression twice.)
QCoro::Task<InboxSession> openSession(QString base, QByteArray body)
{
    const QString url = base + QStringLiteral("/v1/mac-inbox/sessions");
    // The lambda holds copies, because it runs on another thread.
    const auto post = [url, body] { return exchange(url, QStringLiteral("POST"), body); };
    const NodeInboxNW::Response response = co_await runOnPool(QThreadPool::globalInstance(), post);
    co_return decodeSession(response);
}

// Asks the node to complete the session, then reads the session until it reports an end state. A
// refusal of either request throws from decodeSession.
QCoro::Task<> completeAndFollow(QString base, QString sessionId)
{
    const QString session = base + QStringLiteral("/v1/mac-inbox/sessions/") + sessionId;
    const auto complete = [session] {
        return exchange(session + QStringLiteral("/complete"), QStringLiteral("POST"), "{}");
    };
    const auto read = [session] { return exchange(session, QStringLiteral("GET"), {}); };
    NodeInboxNW::Response response = co_await runOnPool(QThreadPool::globalInstance(), complete);
    InboxSession state = decodeSession(response);
    // An end state in the first answer skips the loop. Otherwise there are at most 50 reads, with
    // no pause between them beyond the request itself.
    for (int poll = 0; poll < 50 && state.state != u"complete" && state.state != u"failed"; ++poll) {
        response = co_await runOnPool(QThreadPool::globalInstance(), read);
        state = decodeSession(response);
    }
    // Running out of reads counts as a failure just like the state "failed". The node's message is
    // used if there is one, else the fixed text.
    if (state.state != u"complete")
        throw NodeInboxError::message(state.message.value_or(QStringLiteral("服务端处理失败")));
}

QCoro::Task<> failCompletion(QString)
{
    throw NodeInboxError::message(QStringLiteral("整文件校验失败"));
    // Never reached, but it makes this function a coroutine: the exception is then raised when the
    // task is awaited, not when the function is called.
    co_return;
}

// One task delivered over sftp to the simulator's node through a throwaway sshd and the real rsync.
class SftpDeliveryTest : public ::testing::Test {
protected:
    SftpDeliveryTest()
    {
        const quint16 port = peer::NodeInboxPeer::listenWithPlainBeside(server);
        // The node is addressed over plain HTTP on the port after the returned one.
        nodeBase = QStringLiteral("http://127.0.0.1:%1").arg(port + 1);
        // The node stages files in the directory that sshd serves, so what rsync writes there is
        // what the node finds on completion.
        node.setSftpStaging(sshd.dataDir());
        transport.name = QStringLiteral("sftp");
        transport.endpoint = QStringLiteral("sftp://%1@127.0.0.1:%2").arg(sshd.user()).arg(sshd.port());
        // jobFor dereferences the token, so it must be set before a job is built.
        host.token = QStringLiteral("signed-in");
    }

    // Adds a task for a file of this content and returns its id.
    QUuid addTask(const QByteArray& contents)
    {
        SyncTask task;
        task.id = QUuid::createUuid();
        // The number comes from the list size, so a second task in the same test gets its own file
        // instead of overwriting the first.
        task.fileName = QStringLiteral("第%1集.mp4").arg(host.taskList.size() + 1);
        task.localPath = local.write(task.fileName, contents);
        task.sizeBytes = contents.size();
        // Computed from the real contents, so the node can compare it with what arrives.
        task.contentHash = peer::NodeInboxPeer::sha256Hex(contents);
        host.taskList.append(task);
        return task.id;
    }

    // The task must exist when this is called, but the job keeps only copies, so the task may be
    // removed before the delivery starts.
    SftpDelivery::Job jobFor(const QUuid& taskId, bool force = false)
    {
        const SyncTask& task = *host.task(taskId);
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("content_hash"), *task.contentHash},
                                                          {QStringLiteral("size_bytes"), task.sizeBytes},
                                                          {QStringLiteral("file_name"), task.fileName},
                                                          {QStringLiteral("transport"), QStringLiteral("sftp")},
                                                          {QStringLiteral("parallel"), 1},
                                                          {QStringLiteral("force"), force}})
                                    .toJson(QJsonDocument::Compact);
        SftpDelivery::Job job;
        job.taskId = taskId;
        job.localPath = task.localPath;
        job.transport = transport;
        job.force = force;
        job.sessionToken = *host.token;
        // The request body is fixed here; later changes to the task do not reach the node through
        // this job.
        job.openSession = [base = nodeBase, body] { return openSession(base, body); };
        job.complete = [base = nodeBase](QString id) { return completeAndFollow(base, id); };
        return job;
    }

    // The event loop runs while this waits, so timers set up by a test can act in the middle of a
    // delivery.
    bool deliver(SftpDelivery::Job job) { return test::await(delivery.deliver(std::move(job))); }

    test::ThrowawaySshd sshd;
    test::PathPrefix path{sshd.sshWrapperDir()};
    test::TempDir local;
    test::TempDir storage;
    peer::PeerServer server;
    peer::NodeInboxPeer node{server, storage.path()};
    QString nodeBase;
    NodeTransport transport;
    InMemoryHost host;
    // Declared after the host that its accessor points to, so it is destroyed before it.
    SftpDelivery delivery{[this]() -> EngineHost* { return &host; }, WaitClock::system()};
};

TEST_F(SftpDeliveryTest, StagesTheFileOverSshAndCompletesTheSession)
{
    const QByteArray contents = randomBytes(2 * 1024 * 1024 + 12);
    const QUuid id = addTask(contents);

    EXPECT_TRUE(deliver(jobFor(id)));

    const QString stored = node.storedFilePath(peer::NodeInboxPeer::sha256Hex(contents));
    // Compares the node's stored copy with the local source, which proves the whole path and not
    // just the exit status.
    EXPECT_EQ(sha256sum(stored), sha256sum(host.task(id)->localPath));
    const SyncTask& task = *host.task(id);
    EXPECT_EQ(task.transportName, u"sftp");
    EXPECT_EQ(task.sessionId, node.sessionIds().value(0));
    EXPECT_EQ(task.receivedBytes, contents.size());
    EXPECT_EQ(task.status, SyncTaskStatus::uploading); // the completion that follows sets the final state
    EXPECT_FALSE(host.mergedEvents.isEmpty());
    EXPECT_TRUE(host.milestones.isEmpty());
}

TEST_F(SftpDeliveryTest, AFileTheNodeHoldsIsSkippedUnlessForced)
{
    const QByteArray contents = randomBytes(4096);
    node.holdFile(contents);
    const QUuid id = addTask(contents);

    EXPECT_TRUE(deliver(jobFor(id)));
    EXPECT_EQ(host.task(id)->status, SyncTaskStatus::skipped);
    // Nothing is copied, yet the count is set to the full size.
    EXPECT_EQ(host.task(id)->receivedBytes, 4096);
    EXPECT_EQ(host.logCodes(id), QStringList{QStringLiteral("done/skipped")});
    EXPECT_EQ(
        host.milestones,
        (QList<InMemoryHost::Milestone>{{id, QStringLiteral("upload_skipped"), QStringLiteral("already_present")}}));

    // A node that answers "already present" even to a forced upload sends the task to chunks.
    const QUuid forced = addTask(contents);
    // Replaces the node's own answer, which would not claim "already present" for a forced upload
    // in this way.
    server.script("POST", "/v1/mac-inbox/sessions",
                  peer::PeerReply::json(200,
                                        {{QStringLiteral("ok"), true},
                                         {QStringLiteral("session_id"), QStringLiteral("s1")},
                                         {QStringLiteral("result"), QStringLiteral("already_present")}}));
    EXPECT_FALSE(deliver(jobFor(forced, true)));
    EXPECT_EQ(host.logCodes(forced), QStringList{QStringLiteral("upload/force_still_present")});
    // The task must not be marked as skipped, or the caller's chunk upload would have nothing to
    // do.
    EXPECT_EQ(host.task(forced)->status, SyncTaskStatus::waiting);
}

TEST_F(SftpDeliveryTest, UnsafeNodeValuesNeverReachRsyncAndAreLogged)
{
    // A stand-in rsync that leaves a mark when it runs.
    const QString mark = local.filePath(QStringLiteral("rsync-ran"));
    const QString fake = local.write(QStringLiteral("fake-rsync"),
                                     QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(mark).toUtf8());
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    delivery.setRsyncProgram(fake);

    // Each row breaks one rule for values that end up on a command line: the user part must not
    // begin with a dash, the path must not hold shell syntax such as a semicolon or a command
    // substitution, and the path must not begin with a dash either.
    const struct {
        const char* endpoint;
        const char* remotePath;
    } cases[] = {
        {"sftp://-oProxyCommand=touch@127.0.0.1", "/srv/a.part"},
        {"sftp://127.0.0.1", "/srv/a.part; touch /tmp/owned"},
        {"sftp://127.0.0.1", "/srv/$(id).part"},
        {"sftp://127.0.0.1", "-e.part"},
    };
    for (const auto& c : cases) {
        // A fresh task per row keeps the check for exactly one log line valid.
        const QUuid id = addTask("x");
        server.script(
            "POST", "/v1/mac-inbox/sessions",
            peer::PeerReply::json(200,
                                  {{QStringLiteral("ok"), true},
                                   {QStringLiteral("session_id"), QStringLiteral("s1")},
                                   {QStringLiteral("transport"),
                                    QJsonObject{{QStringLiteral("name"), QStringLiteral("sftp")},
                                                {QStringLiteral("remote_path"), QString::fromUtf8(c.remotePath)}}}}));
        SftpDelivery::Job job = jobFor(id);
        // The endpoint comes with the job while the remote path comes from the session answer, so
        // both sources need checking.
        job.transport.endpoint = QString::fromUtf8(c.endpoint);
        EXPECT_FALSE(deliver(job)) << c.endpoint << c.remotePath;
        ASSERT_EQ(host.task(id)->logs.size(), 1);
        EXPECT_EQ(host.task(id)->logs[0].code, u"sftp_unsafe_target");
        EXPECT_EQ(host.task(id)->logs[0].stage, u"upload");
        EXPECT_EQ(host.task(id)->status, SyncTaskStatus::waiting);
    }
    // One check after the loop is enough, since a run in any row would have left the file behind.
    EXPECT_FALSE(QFile::exists(mark));
}

TEST_F(SftpDeliveryTest, QuietFailuresBeforeTheCopyLeaveTheFallbackToTheCaller)
{
    const QUuid id = addTask(randomBytes(4096));

    SftpDelivery::Job noSession = jobFor(id);
    noSession.openSession = [base = nodeBase] { return openSession(base, "{}"); }; // refused: 400
    EXPECT_FALSE(deliver(noSession));

    delivery.setRsyncProgram(local.filePath(QStringLiteral("no-rsync-here")));
    EXPECT_FALSE(deliver(jobFor(id)));
    // The working program is put back so that the last failure can only come from the connection.
    // Stopping sshd comes last because the test does not start it again.
    delivery.setRsyncProgram(RsyncRunner::defaultProgram);

    sshd.stop();
    EXPECT_FALSE(deliver(jobFor(id)));

    EXPECT_TRUE(host.task(id)->logs.isEmpty());
    EXPECT_TRUE(host.milestones.isEmpty());
    // Only the failed state is ruled out; these three cases must leave the task open for another
    // way of uploading.
    EXPECT_NE(host.task(id)->status, SyncTaskStatus::failed);
}

TEST_F(SftpDeliveryTest, PausingDuringTheCopyStopsRsyncAndEndsPaused)
{
    const QUuid id = addTask(randomBytes(4 * 1024 * 1024));
    SftpDelivery::Job job = jobFor(id);
    // At 256 KiB/s the 4 MiB would take about 16 s, which leaves the 50 ms timer ample time to
    // step in.
    host.speedLimit = 256 * 1024;
    // The user pauses once the copy has visibly started.
    QObject watcher;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &watcher, [&] {
        for (SyncTask& t : host.taskList) {
            // A positive count means that rsync has already reported progress, so the pause hits a
            // running copy and not the session request before it.
            if (t.id == id && t.receivedBytes > 0)
                t.paused = true;
        }
    });
    poll.start(50);

    // A pause is the user's wish, so it must not send the caller to another transport.
    EXPECT_TRUE(deliver(job));
    const SyncTask& task = *host.task(id);
    EXPECT_EQ(task.status, SyncTaskStatus::paused);
    EXPECT_EQ(task.speedBps, 0);
    EXPECT_LT(task.receivedBytes, 4 * 1024 * 1024);
    // The session was not completed, so the node must not have stored a file under this hash.
    EXPECT_FALSE(QFile::exists(node.storedFilePath(*task.contentHash)));
}

TEST_F(SftpDeliveryTest, RsyncGetsTheSpeedLimitInForceWhenTheCopyStarts)
{
    // A stand-in rsync that records its arguments and fails.
    const QString argsFile = local.filePath(QStringLiteral("args"));
    QFile script(local.filePath(QStringLiteral("rsync")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The exit status 1 ends the delivery right after the arguments are recorded, without
    // completing the session.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit 1\n").arg(argsFile).toUtf8());
    // The text has to be flushed before the script runs, and Linux refuses to execute a file that
    // is still open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    delivery.setRsyncProgram(script.fileName());

    // The user changes the limit while the node is opening the session.
    const QUuid id = addTask(randomBytes(4096));
    SftpDelivery::Job job = jobFor(id);
    // The capture copies the original function before the assignment replaces it; calling
    // job.openSession inside would make the lambda call itself.
    job.openSession = [this, openNode = job.openSession] {
        host.speedLimit = 2 * 1024 * 1024;
        return openNode();
    };

    EXPECT_FALSE(deliver(job));
    QFile args(argsFile);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // 2 MiB/s divided by 1024 gives 2048. A limit read before the session was opened would miss
    // the change and leave this option out.
    EXPECT_TRUE(QString::fromUtf8(args.readAll()).split(u'\n').contains(u"--bwlimit=2048"));
}

TEST_F(SftpDeliveryTest, AFailedCompletionFailsTheTaskWithLogLineAndMilestone)
{
    const QUuid id = addTask(randomBytes(8192));
    SftpDelivery::Job job = jobFor(id);
    job.complete = failCompletion;

    // The copy itself succeeded and the node rejected the result, so the failure is final and the
    // caller must not try again another way. The same text goes to the task's error, the log line
    // and the milestone.
    EXPECT_TRUE(deliver(job));
    const SyncTask& task = *host.task(id);
    EXPECT_EQ(task.status, SyncTaskStatus::failed);
    EXPECT_EQ(task.error, u"整文件校验失败");
    EXPECT_EQ(task.speedBps, 0);
    ASSERT_EQ(task.logs.size(), 1);
    EXPECT_EQ(task.logs[0].stage, u"upload");
    EXPECT_EQ(task.logs[0].code, u"failed");
    EXPECT_EQ(task.logs[0].message, u"整文件校验失败");
    EXPECT_EQ(
        host.milestones,
        (QList<InMemoryHost::Milestone>{{id, QStringLiteral("upload_failed"), QStringLiteral("整文件校验失败")}}));
}

TEST_F(SftpDeliveryTest, AGoneTaskNeedsNothingMore)
{
    SftpDelivery::Job job = jobFor(addTask("x"));
    // Cleared only after jobFor, which needs the task.
    host.taskList.clear();
    EXPECT_TRUE(deliver(job));
    // The task is looked up before the session is opened, so the node hears nothing of it.
    EXPECT_TRUE(node.sessionIds().isEmpty());
}

} // namespace
} // namespace quillmer
