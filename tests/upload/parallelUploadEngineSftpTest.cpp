/*
 * Checks an upload that goes through ssh to a local sshd, and what happens when that sshd is gone.
 * Each test first calls offer() so that the simulated node advertises its transports, then adds a
 * file, runs the engine and reads the result from the host's task, its log and the stored hash.
 * The chooser steers the engine to sftp; stopping the sshd after offer() forces either the change
 * to http2 or, with no http2 on offer, a failed task.
 */
#include "engineFixture.h"

#include "base/clock.h"
#include "support/throwawaySshd.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <utility>

namespace quillmer {
namespace {

// Takes "sftp" whenever the node offers it, and notes what the engine makes it forget.
class SftpFirstChooser : public test::FirstHttp2Chooser {
public:
    QCoro::Task<Choice> negotiate(QString, NodeCapabilities capabilities, std::shared_ptr<NodeInboxAPI>) override
    {
        // Capabilities without a transport list are treated like an empty list, and both end in a
        // Choice without a transport.
        const QList<NodeTransport> offered = capabilities.transports.value_or(QList<NodeTransport>{});
        for (const NodeTransport& transport : offered) {
            if (transport.name == u"sftp")
                co_return Choice{transport};
        }
        co_return offered.isEmpty() ? Choice{} : Choice{offered.first()};
    }
};

// The engine against the simulator, whose node offers "sftp" through a throwaway sshd.
class EngineOverSftpTest : public ::testing::Test {
protected:
    EngineOverSftpTest()
    {
        // The sshd's data directory and the node's staging directory are one, so a file that
        // arrives over ssh is already where the node looks for it.
        fx.node->setSftpStaging(sshd.dataDir());
        fx.engine = std::make_unique<ParallelUploadEngine>(&fx.host, &fx.host, &chooser, fx.waitClock, Clock::system());
    }

    void offer(bool withHttp2)
    {
        // Both entries carry priority 1, so the order says nothing about preference and the
        // chooser's name check decides.
        QJsonArray transports{QJsonObject{
            {QStringLiteral("name"), QStringLiteral("sftp")},
            {QStringLiteral("priority"), 1},
            {QStringLiteral("endpoint"), QStringLiteral("sftp://%1@127.0.0.1:%2").arg(sshd.user()).arg(sshd.port())}}};
        if (withHttp2)
            transports.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("http2")},
                                          {QStringLiteral("priority"), 1},
                                          {QStringLiteral("endpoint"), fx.server.baseUrl()},
                                          {QStringLiteral("max_parallel"), 4}});
        fx.node->setTransports(transports);
    }

    // The order of the members matters: the path prefix is built from the sshd, and the engine
    // inside fx is given a pointer to chooser. Destruction runs backwards, so fx goes first while
    // the others still exist.
    test::ThrowawaySshd sshd;
    test::PathPrefix path{sshd.sshWrapperDir()};
    SftpFirstChooser chooser;
    test::EngineFixture fx;
};

TEST_F(EngineOverSftpTest, AnUploadLandsOnTheStagingPathThroughSshAndCompletes)
{
    offer(true);
    const QUuid id = fx.addFile(QStringLiteral("第1集.mp4"), 3 * 1024 * 1024 + 5);
    fx.runEngine();

    const SyncTask& task = *fx.host.task(id);
    EXPECT_EQ(task.status, SyncTaskStatus::success) << task.error.value_or(QString()).toStdString();
    EXPECT_EQ(task.transportName, u"sftp");
    EXPECT_EQ(task.receivedBytes, task.sizeBytes);
    EXPECT_EQ(fx.storedHash(id), test::sha256sumOf(task.localPath));
    EXPECT_FALSE(fx.host.logCodes(id).contains(QStringLiteral("negotiate/downgrade")));
    EXPECT_TRUE(chooser.forgotten.isEmpty());
    EXPECT_EQ(fx.host.finishedVideos, QList<QUuid>{id});
}

TEST_F(EngineOverSftpTest, AFailingSftpFallsBackToHttp2Chunks)
{
    offer(true);
    // Stopped only after offer() has read the port, so the node still advertises an sftp endpoint
    // where the connection fails.
    sshd.stop();
    const QUuid id = fx.addFile(QStringLiteral("第2集.mp4"), 1024 * 1024);
    fx.runEngine();

    const SyncTask& task = *fx.host.task(id);
    EXPECT_EQ(task.status, SyncTaskStatus::success) << task.error.value_or(QString()).toStdString();
    EXPECT_EQ(task.transportName, u"http2");
    EXPECT_EQ(fx.storedHash(id), test::sha256sumOf(task.localPath));
    const QStringList codes = fx.host.logCodes(id);
    EXPECT_TRUE(codes.contains(QStringLiteral("negotiate/downgrade"))) << codes.join(u' ').toStdString();
    ASSERT_EQ(chooser.forgotten.size(), 1);
}

// The account signs out and another signs in, with a category of its own, just as the rsync
// upload has failed: the chunks that take over open their node session with the category the
// delivery started with, not the next account's.
TEST_F(EngineOverSftpTest, TheFallBackOpensItsSessionWithTheCategoryItStartedWith)
{
    offer(true);
    sshd.stop();
    // The spaces around the name are deliberate: the sessions are expected to open with the
    // trimmed category.
    fx.host.profile->upload.category = QStringLiteral(" 短剧 ");
    bool switched = false;
    // The exchange lets the switch happen at the first downgrade entry only, even if signing in
    // leads to further log entries.
    fx.host.afterLog = [&](test::InMemoryHost&, const QUuid&, const TaskLogEntry& entry) {
        if (entry.code == u"downgrade" && !std::exchange(switched, true))
            fx.signInAnotherAccount(QStringLiteral("电影"));
    };
    const QUuid id = fx.addFile(QStringLiteral("第4集.mp4"), 256 * 1024);
    fx.runEngine();

    ASSERT_TRUE(switched);
    const SyncTask& task = *fx.host.task(id);
    EXPECT_EQ(task.status, SyncTaskStatus::success) << task.error.value_or(QString()).toStdString();
    EXPECT_EQ(task.transportName, u"http2");
    // Two openings are expected, both with the first account's category; 电影 in either place would
    // mean the profile was read again after the switch.
    const QList<std::optional<QString>> opened{QStringLiteral("短剧"), QStringLiteral("短剧")};
    EXPECT_EQ(fx.openedSessionCategories(), opened);
}

TEST_F(EngineOverSftpTest, WithoutHttp2ToFallBackToTheTaskFails)
{
    offer(false);
    sshd.stop();
    const QUuid id = fx.addFile(QStringLiteral("第3集.mp4"), 64 * 1024);
    fx.runEngine();

    const SyncTask& task = *fx.host.task(id);
    EXPECT_EQ(task.status, SyncTaskStatus::failed);
    EXPECT_EQ(task.error, u"SFTP 传输失败，且节点无 http2 传输可降级");
    EXPECT_TRUE(fx.host.milestoneEvents(id).contains(QStringLiteral("upload_failed")));
}

} // namespace
} // namespace quillmer
