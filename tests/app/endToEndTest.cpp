/*
 * Runs the client model against a simulated node and centre, and checks what both sides hold once
 * an upload has ended. The fixture stores a signed-in state and one folder; a test then adds what
 * it needs, such as a transport, a known asset or a stored task, and only after that makes the
 * model, which starts from what was stored. Uploads go on in the background, so tests wait on
 * conditions before they read results. A second model over the same storage stands for a restart,
 * which is how saved tasks, records and half-done sessions are checked.
 */
#include "appFixture.h"

#include "support/fakeNotificationServer.h"
#include "support/testData.h"
#include "upload/parallelUploadEngine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmer::test {
namespace {

// The model drives real uploads against the simulator with no window: a video queued from the
// file browser ends as a success with its bytes on the node, its ledger entry and milestones.
class AppModelEndToEnd : public ::testing::Test {
protected:
    // No model is made here, so a test can still store tasks or change the node's transports
    // before its model starts.
    void SetUp() override
    {
        f.storeSignedInState();
        folder = f.storeFolder(QStringLiteral("Videos"));
    }

    // One "http2" transport with small chunks, so a file is many chunks.
    void useSmallChunks(qint64 chunkSize)
    {
        // With a single transport on offer there is a single chunk size, so a test can work out
        // the number of chunks from the file size. Call it before the model is made and the file
        // queued.
        f.node->setTransports(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("http2")},
                                                     {QStringLiteral("priority"), 1},
                                                     {QStringLiteral("endpoint"), f.server.baseUrl()},
                                                     {QStringLiteral("chunk_size"), chunkSize},
                                                     {QStringLiteral("max_parallel"), 2}}});
    }

    // A success status does not count while the engine still runs, so what follows a wait on this
    // is read with the engine idle. An id the model does not know gives false, which keeps the
    // wait going instead of dereferencing null.
    bool finished(const QUuid& id)
    {
        const SyncTask* t = f.model().task(id);
        return t && t->status == SyncTaskStatus::success && !f.model().uploadEngine()->isRunning();
    }

    // Whether the asset look-up that follows a success has ended (found, or given up), so no
    // look-up is left waiting when the test ends.
    bool lookUpEnded(const QUuid& id)
    {
        const SyncTask* t = f.model().task(id);
        if (!t)
            return false;
        // An empty log gives false, so a task that has logged neither outcome counts as still
        // looking.
        return std::any_of(t->logs.begin(), t->logs.end(), [](const TaskLogEntry& e) {
            return e.code == u"asset_linked" || e.code == u"asset_still_pending";
        });
    }

    AppFixture f;
    SyncFolder folder;
};

TEST_F(AppModelEndToEnd, QueuedVideoEndsAsASuccessOnTheNode)
{
    // The size is 3145745 bytes, an odd number, so the file cannot divide evenly into chunks of an
    // even size and its tail must arrive too.
    const QString path = f.writeFile(QStringLiteral("Videos/ep01.mp4"), 3 * 1024 * 1024 + 17);
    AppModel& model = f.makeModel();
    ASSERT_TRUE(model.enqueueLocalVideo(folder.id, path));
    // No task was stored beforehand, so the first one is the video just queued.
    const QUuid id = model.tasks().first().id;
    ASSERT_TRUE(waitUntil([&] { return finished(id); }, 60000)) << rawValue(model.task(id)->status).toStdString();
    ASSERT_TRUE(waitUntil([&] { return lookUpEnded(id); }, 60000));

    const SyncTask& task = *model.task(id);
    ASSERT_TRUE(task.contentHash);
    EXPECT_EQ(*task.contentHash, sha256sum(path));
    // The file is fetched by the task's hash and then hashed again: this shows both that the node
    // filed it under that hash and that its bytes arrived whole.
    EXPECT_EQ(sha256sum(f.node->storedFilePath(*task.contentHash)), sha256sum(path));
    EXPECT_TRUE(task.fromLocalRecord);
    ASSERT_EQ(model.uploadRecords().size(), 1);
    EXPECT_EQ(model.uploadRecords().first().contentHash, *task.contentHash);
    EXPECT_TRUE(model.matchingUploadRecord(folder.id, path, task.sizeBytes, task.localMtime));
    // Milestones are waited for separately, because the task's success does not promise that the
    // centre has received them yet. Two is the number of events looked for below; their order is
    // not checked.
    ASSERT_TRUE(waitUntil([&] { return f.plane->milestones().size() >= 2; }));
    QStringList events;
    for (const QJsonObject& body : f.plane->milestones())
        events << body.value(u"event").toString();
    EXPECT_TRUE(events.contains(QStringLiteral("upload_started")));
    EXPECT_TRUE(events.contains(QStringLiteral("upload_complete")));

    // All of it is what the next start finds.
    AppModel& restarted = f.makeModel();
    ASSERT_TRUE(restarted.task(id));
    EXPECT_EQ(restarted.task(id)->status, SyncTaskStatus::success);
    EXPECT_EQ(restarted.uploadRecords().size(), 1);
}

TEST_F(AppModelEndToEnd, APairedCoverFollowsItsVideoToTheNodeAndTheCentreAndIsAnnounced)
{
    test::FakeNotificationServer notifications;
    ASSERT_TRUE(notifications.waitForName());
    f.notify.notificationService.clear();
    // The task is built by hand with its cover already paired and pending, so neither a scan nor
    // the file browser takes part in this test.
    SyncTask task;
    task.id = QUuid::createUuid();
    task.folderId = folder.id;
    task.localPath = f.writeFile(QStringLiteral("Videos/ep03.mp4"), 300 * 1024, 3);
    task.fileName = QStringLiteral("ep03.mp4");
    task.sizeBytes = 300 * 1024;
    task.coverLocalPath = f.writeFile(QStringLiteral("Videos/ep03.jpg"), 4000, 4);
    task.coverFileName = QStringLiteral("ep03.jpg");
    task.coverSizeBytes = 4000;
    task.coverStatus = CoverAssetStatus::pending;
    // The centre knows the asset by the video's hash before the upload starts. The id, number and
    // consumer code given here are the ones expected back in the task and its record further down.
    f.plane->addAsset(
        sha256sum(task.localPath),
        QJsonObject{{QStringLiteral("asset"),
                     QJsonObject{{QStringLiteral("id"), 41}, {QStringLiteral("asset_no"), QStringLiteral("A-41")}}},
                    {QStringLiteral("distribute"),
                     QJsonArray{QJsonObject{{QStringLiteral("consumer_code"), QStringLiteral("douyin")}}}}});
    f.storeTasks({task});
    AppModel& model = f.makeModel();
    // This task came from storage and not through enqueueLocalVideo, so the test starts the engine
    // itself.
    model.kickEngine();
    ASSERT_TRUE(waitUntil([&] { return finished(task.id); }, 60000));

    const SyncTask& done = *model.task(task.id);
    EXPECT_EQ(done.coverStatus, CoverAssetStatus::success);
    const auto cover = f.node->cover(*done.contentHash);
    ASSERT_TRUE(cover);
    QFile image(*task.coverLocalPath);
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    const QByteArray bytes = image.readAll();
    EXPECT_EQ(cover->first, bytes);
    EXPECT_EQ(cover->second, QStringLiteral("ep03.jpg"));
    const auto central = f.plane->coverUploads();
    ASSERT_EQ(central.size(), 1);
    EXPECT_EQ(central.first().bytes, bytes);
    EXPECT_EQ(central.first().fileName, QStringLiteral("ep03.jpg"));
    // The centre's answer names the asset, so no look-up follows.
    EXPECT_EQ(done.assetId, 41);
    EXPECT_EQ(done.distributeSummary, QStringLiteral("douyin(封面重推)"));
    const auto ok = std::find_if(done.logs.begin(), done.logs.end(),
                                 [](const TaskLogEntry& e) { return e.code == u"cover_ok"; });
    ASSERT_NE(ok, done.logs.end());
    // Only the first digit of the size and its closing B are pinned, here and in the next check;
    // how 4000 bytes is written in between is left open.
    EXPECT_TRUE(ok->message.startsWith(QStringLiteral("同步一并上传封面完成 · 4"))) << ok->message.toStdString();
    EXPECT_TRUE(ok->message.endsWith(QStringLiteral("B · 节点+中央(replaced)"))) << ok->message.toStdString();
    ASSERT_EQ(model.uploadRecords().size(), 1);
    EXPECT_EQ(model.uploadRecords().first().coverUploaded, true);
    EXPECT_EQ(model.uploadRecords().first().assetNo, QStringLiteral("A-41"));

    ASSERT_TRUE(waitUntil([&] { return notifications.calls.size() >= 1; }));
    EXPECT_EQ(notifications.calls.first().summary, QStringLiteral("上传完成"));
    EXPECT_EQ(notifications.calls.first().body, QStringLiteral("ep03.mp4\n视频 + 封面"));
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonObject& body : f.plane->milestones()) {
            // The first cover_ok milestone decides: with another message the condition stays
            // false, and the wait ends in a failure.
            if (body.value(u"event").toString() == u"cover_ok")
                return body.value(u"message").toString() == u"节点+中央(replaced)";
        }
        return false;
    }));
}

TEST_F(AppModelEndToEnd, ANewModelResumesAnUploadTheLastOneLeftHalfDone)
{
    constexpr qint64 chunk = 256 * 1024;
    constexpr qint64 chunks = 24;
    useSmallChunks(chunk);
    // The file is 24 * 262144 - 5 = 6291451 bytes: 23 full chunks and a last one of 262139 bytes,
    // so still 24 chunks, with a short one at the end.
    const QString path = f.writeFile(QStringLiteral("Videos/ep02.mp4"), chunks * chunk - 5, 7);
    {
        AppModel& model = f.makeModel();
        ASSERT_TRUE(model.enqueueLocalVideo(folder.id, path));
        const QUuid id = model.tasks().first().id;
        ASSERT_TRUE(waitUntil(
            [&] {
                const SyncTask* t = model.task(id);
                return t && t->confirmedChunks >= 4;
            },
            60000));
        // The rest of the test means something only if the upload was cut short; had all 24 chunks
        // gone through already, nothing would be left to resume.
        ASSERT_EQ(model.task(id)->status, SyncTaskStatus::uploading);
        ASSERT_TRUE(model.task(id)->sessionId);
        f.endModel(); // the client quits mid-upload
    }
    // Taken after the first model has ended, this is the index of the first request that the
    // second one makes. It counts requests of every kind; the loop below picks out the chunks.
    const qsizetype putsBefore = f.server.requests().size();

    AppModel& model = f.makeModel();
    ASSERT_EQ(model.tasks().size(), 1);
    // A copy, not a reference: the live task changes once the engine runs, and the session and
    // chunk count from before the resume are needed for the checks at the end.
    const SyncTask stored = model.tasks().first();
    EXPECT_EQ(stored.status, SyncTaskStatus::uploading);
    EXPECT_GE(stored.confirmedChunks, 4);
    model.kickEngine(); // as the main window does when it appears
    ASSERT_TRUE(waitUntil([&] { return finished(stored.id); }, 60000))
        << rawValue(model.task(stored.id)->status).toStdString();

    const SyncTask& task = *model.task(stored.id);
    EXPECT_EQ(task.sessionId, stored.sessionId); // the node's session went on
    EXPECT_EQ(sha256sum(f.node->storedFilePath(*task.contentHash)), sha256sum(path));
    // With 4 chunks confirmed at the restart, at most 24 - 4 + 2 = 22 may be sent. The spare 2
    // equals max_parallel, leaving room for chunks that were under way at the quit.
    qsizetype resentChunks = 0;
    const QList<peer::PeerRequest> requests = f.server.requests();
    for (qsizetype i = putsBefore; i < requests.size(); ++i) {
        if (requests[i].method == "PUT" && requests[i].path.contains("/chunks/"))
            ++resentChunks;
    }
    // Only what the node lacked went again.
    EXPECT_LE(resentChunks, chunks - stored.confirmedChunks + 2);
}

} // namespace
} // namespace quillmer::test
