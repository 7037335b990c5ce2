/*
 * Runs the engine from queue to finished task against a simulated node and control plane, with
 * waits on a virtual clock. A typical test adds files, scripts some server answers or hooks into
 * the host's updates, calls runEngine() and then compares the task's state, its log and
 * milestones, and the requests the server saw. Hooks change the task in the middle of a run, which
 * is how pauses, removals and account switches hit an exact stage. Scripts and hooks must be in
 * place before the run they are meant for, and session paths can be built only once a task has its
 * session id. A few tests call the queue choice, the session metadata or prepareNode() directly.
 */
#include "engineFixture.h"

#include "node/nodeInboxAPI.h"
#include "node/poolTask.h"
#include "support/awaitTask.h"
#include "upload/directUnavailable.h"
#include "upload/uploadEngine.h"
#include "upload/uploadSessionMeta.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace quillmer;
using namespace quillmer::test;

namespace {
constexpr qint64 kMiB = 1 << 20;
} // namespace

TEST(ParallelUploadEngine, DeliversFilesOfEverySizeAsTheSameBytes)
{
    EngineFixture f;
    // The sizes sit around the 8 MiB chunk: an empty file, a single byte, one byte short of a
    // chunk, exactly one chunk, and 20 MiB, which makes chunks of 8, 8 and 4 MiB.
    const qint64 sizes[] = {0, 1, 8 * kMiB - 1, 8 * kMiB, 20 * kMiB};
    QList<QUuid> ids;
    for (qint64 size : sizes)
        ids.append(f.addFile(QStringLiteral("v%1.mp4").arg(size), size));
    f.runEngine();

    for (int i = 0; i < ids.size(); ++i) {
        const SyncTask* task = f.host.task(ids[i]);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->status, SyncTaskStatus::success)
            << sizes[i] << " " << task->error.value_or(QString()).toStdString();
        EXPECT_EQ(task->receivedBytes, sizes[i]);
        EXPECT_EQ(f.storedHash(ids[i]), sha256sumOf(task->localPath)) << sizes[i];
        EXPECT_EQ(task->contentHash, sha256sumOf(task->localPath));
        EXPECT_TRUE(f.host.logCodes(ids[i]).contains(QStringLiteral("done/success")));
        EXPECT_EQ(f.host.milestoneEvents(ids[i]),
                  (QStringList{QStringLiteral("upload_started"), QStringLiteral("upload_complete")}));
    }
    // The comparison includes the order, so the files must also finish in the order they were
    // added.
    EXPECT_EQ(f.host.finishedVideos, ids);

    // The first chunk request is logged once as a replayable template; an empty file has none.
    const auto templates = [&f](const QUuid& id) {
        // Collects copies of the matching entries rather than stopping at the first, so a template
        // logged again for a later chunk would show up in the size check.
        QList<TaskLogEntry> found;
        for (const TaskLogEntry& e : f.host.task(id)->logs) {
            if (e.message.startsWith(QStringLiteral("PUT chunk/")))
                found.append(e);
        }
        return found;
    };
    EXPECT_TRUE(templates(ids[0]).isEmpty());
    const QList<TaskLogEntry> big = templates(ids[4]);
    ASSERT_EQ(big.size(), 1);
    EXPECT_EQ(big[0].message, QStringLiteral("PUT chunk/0（模板·可复制重现） · 后续分片同形，改 index / @chunk.bin"));
    // body_bytes is 8 * 1024 * 1024 = 8388608, the size of the full first chunk and not of the 20
    // MiB file.
    EXPECT_TRUE(big[0].params->contains(
        QStringLiteral(" index=0 body_bytes=8388608 sha256=<chunk-sha256> endpoint=https://127.0.0.1:")));
    EXPECT_TRUE(big[0].curl->contains(QStringLiteral("/chunks/0")));
    // One ticket served every task.
    EXPECT_EQ(f.server.requests("POST", "/v1/mac-sync/upload-ticket").size(), 1);
}

namespace {

peer::PeerReply jsonReply(int status, const QJsonObject& object)
{
    return peer::PeerReply::json(status, object);
}

// Reads the session id at the moment of the call, so it has to be called after the run that opened
// the session. A task without an id yields a path with an empty segment, and a count of zero for
// it would prove nothing.
QString chunkPath(const SyncTask& task, int index)
{
    return QStringLiteral("/v1/mac-inbox/sessions/") + task.sessionId.value_or(QString()) + QStringLiteral("/chunks/")
        + QString::number(index);
}

} // namespace

TEST(ParallelUploadEngine, InstantUploadSkipsTheFileAndForceStillSendsIt)
{
    EngineFixture f;
    const QUuid held = f.addFile(QStringLiteral("held.mp4"), 3 * kMiB);
    // The skip depends on these bytes being the same as those addFile wrote for held.mp4; any
    // difference in content gives another hash and the node would ask for the file.
    f.node->holdFile(patternedBytes(3 * kMiB, 0));
    f.runEngine();
    const SyncTask* task = f.host.task(held);
    EXPECT_EQ(task->status, SyncTaskStatus::skipped);
    EXPECT_EQ(task->receivedBytes, 3 * kMiB);
    EXPECT_TRUE(f.host.logCodes(held).contains(QStringLiteral("done/skipped")));
    EXPECT_TRUE(f.host.milestoneEvents(held).contains(QStringLiteral("upload_skipped")));
    EXPECT_EQ(f.requestCount("PUT", chunkPath(*task, 0)), 0);
    EXPECT_EQ(f.host.finishedVideos, QList<QUuid>{held});

    // Forced: the node drops what it holds and takes the file again.
    f.host.updateTask(held, [](SyncTask& t) {
        t.status = SyncTaskStatus::waiting;
        t.force = true;
    });
    f.runEngine();
    task = f.host.task(held);
    EXPECT_EQ(task->status, SyncTaskStatus::success);
    // The flag is used up by the successful delivery. If it stayed set, a later run of the same
    // task would force the file again.
    EXPECT_FALSE(task->force);
    // 3 MiB fits in one chunk, so index 0 alone shows that the file was sent, and sent once.
    EXPECT_EQ(f.requestCount("PUT", chunkPath(*task, 0)), 1);

    // A node that ignores the force is an error, not a silent skip.
    f.host.updateTask(held, [](SyncTask& t) {
        t.status = SyncTaskStatus::waiting;
        t.force = true;
        // Without an old session id this run begins with opening a session, which is the request
        // scripted below.
        t.sessionId.reset();
    });
    f.server.script("POST", "/v1/mac-inbox/sessions",
                    jsonReply(200, {{"ok", true}, {"session_id", "s-held"}, {"result", "already_present"}}));
    f.runEngine();
    task = f.host.task(held);
    EXPECT_EQ(task->status, SyncTaskStatus::failed);
    EXPECT_EQ(task->error,
              QStringLiteral("强制重传仍被秒传：节点未按 force 清理已有文件，请升级 inbox 或检查节点版本"));
}

TEST(ParallelUploadEngine, RateLimitedChunksBackOffAndTheSeventh429Fails)
{
    struct Case {
        int answers429;
        SyncTaskStatus status;
    };
    // Six refusals are followed by six waits, 1 + 2 + 4 + 8 + 16 + 20 = 51 s, and the seventh
    // attempt gets through. With seven refusals the same waits are spent and the seventh answer
    // ends the task, so the lower bound of 0.8 * 51 = 40.8 s holds for both cases.
    for (const Case& c : {Case{6, SyncTaskStatus::success}, Case{7, SyncTaskStatus::failed}}) {
        EngineFixture f;
        const QUuid id = f.addFile(QStringLiteral("a.mp4"), 1000);
        // The refusals are limited in number; once they are used up the node itself answers the
        // chunk, which is why the stored hash can be compared in the success case.
        f.scriptSession(id, "PUT", QStringLiteral("/chunks/0"),
                        jsonReply(429, {{"ok", false}, {"message", "slow down"}}), c.answers429);
        f.runEngine();
        const SyncTask* task = f.host.task(id);
        EXPECT_EQ(task->status, c.status) << c.answers429;
        // Virtual back-offs of 1, 2, 4, 8, 16, 20 s, each ±20 %.
        EXPECT_GE(f.waitClock.slept(), 0.8 * 51);
        if (c.status == SyncTaskStatus::failed) {
            EXPECT_EQ(task->error, QStringLiteral("分片 0 多次被限流（429）"));
            EXPECT_TRUE(f.host.logCodes(id).contains(QStringLiteral("upload/failed")));
            EXPECT_TRUE(f.host.milestoneEvents(id).contains(QStringLiteral("upload_failed")));
        } else {
            EXPECT_EQ(f.storedHash(id), sha256sumOf(task->localPath));
        }
    }
}

TEST(ParallelUploadEngine, MissingChunksAreSentAgainForUpToFourPasses)
{
    struct Case {
        int reportedMissing; // snapshots that still list chunk 1 after a pass
        SyncTaskStatus status;
    };
    // With three false reports, the passes after the first send chunk 1 again three times and the
    // fourth snapshot comes from the node, which has everything. With four, the snapshot after the
    // last permitted pass still lists the chunk and the task fails.
    for (const Case& c : {Case{3, SyncTaskStatus::success}, Case{4, SyncTaskStatus::failed}}) {
        EngineFixture f;
        const QUuid id = f.addFile(QStringLiteral("b.mp4"), 20 * kMiB);
        qint64 mostConfirmed = 0;
        qint64 mostReceived = 0;
        // The highest values seen during the run are kept, because a count that overshoots on a
        // re-send could be corrected again before the end and the final task would not show it.
        f.host.afterUpdate = [&](InMemoryHost& h, const QUuid& taskId) {
            mostConfirmed = std::max(mostConfirmed, h.task(taskId)->confirmedChunks);
            mostReceived = std::max(mostReceived, h.task(taskId)->receivedBytes);
        };
        f.scriptSession(id, "GET", QString(),
                        jsonReply(200, {{"ok", true}, {"state", "uploading"}, {"missing_chunks", QJsonArray{1}}}),
                        c.reportedMissing);
        f.runEngine();
        const SyncTask* task = f.host.task(id);
        EXPECT_EQ(task->status, c.status);
        // One send in the first pass plus at most three repeats: 1 + min(3, 3) and 1 + min(4, 3)
        // are both 4, so the failing case must not start a fifth pass.
        EXPECT_EQ(f.requestCount("PUT", chunkPath(*task, 1)), 1 + std::min(c.reportedMissing, 3));
        // Re-sends never count a chunk or a byte twice.
        EXPECT_LE(mostConfirmed, 3);
        EXPECT_LE(mostReceived, 20 * kMiB);
        if (c.status == SyncTaskStatus::failed)
            EXPECT_EQ(task->error, QStringLiteral("多轮补片后仍有 1 个缺失分片"));
        else
            EXPECT_EQ(f.storedHash(id), sha256sumOf(task->localPath));
    }
}

TEST(ParallelUploadEngine, PauseMidPassStopsAndAResumeFinishesTheFile)
{
    EngineFixture f;
    const QUuid id = f.addFile(QStringLiteral("c.mp4"), 40 * kMiB);
    // The hook writes straight into the host's task through the const pointer, instead of calling
    // updateTask from within an update. Waiting for a speed above zero makes the later check for
    // zero meaningful, since the engine then has a value to clear.
    f.host.afterUpdate = [](InMemoryHost& h, const QUuid& taskId) {
        SyncTask* t = const_cast<SyncTask*>(h.task(taskId));
        if (t->confirmedChunks == 1 && t->status == SyncTaskStatus::uploading && !t->paused && t->speedBps > 0)
            t->paused = true;
    };
    f.runEngine();
    const SyncTask* task = f.host.task(id);
    EXPECT_EQ(task->status, SyncTaskStatus::paused);
    EXPECT_EQ(task->speedBps, 0);
    const QString completePath = QStringLiteral("/v1/mac-inbox/sessions/") + *task->sessionId
        + QStringLiteral("/complete");
    // 40 MiB is five chunks and the pause comes after the first confirmed one, so asking the node
    // to complete the file here would be premature.
    EXPECT_EQ(f.requestCount("POST", completePath), 0);

    // The hook has to go before the second run, or it could pause the task again as soon as its
    // conditions are met.
    f.host.afterUpdate = {};
    // Both fields are needed for a resume: the flag keeps a task out of the queue, and the status
    // has to be waiting for it to be picked up.
    f.host.updateTask(id, [](SyncTask& t) {
        t.paused = false;
        t.status = SyncTaskStatus::waiting;
    });
    f.runEngine();
    task = f.host.task(id);
    EXPECT_EQ(task->status, SyncTaskStatus::success);
    EXPECT_EQ(f.storedHash(id), sha256sumOf(task->localPath));
}

TEST(ParallelUploadEngine, APauseThatArrivesWhileTheNodeCompletesIsDroppedByTheSuccess)
{
    EngineFixture f;
    const QUuid id = f.addFile(QStringLiteral("late.mp4"), 3 * kMiB);
    // The user pauses once the last chunk is in and the node is completing the file, as the
    // model's pause does: the flag and the status.
    f.host.afterUpdate = [](InMemoryHost& h, const QUuid& taskId) {
        SyncTask* t = const_cast<SyncTask*>(h.task(taskId));
        // At verifying there is no chunk left to hold back, so the success has to win over both
        // the flag and the status that are set here.
        if (t->status == SyncTaskStatus::verifying && !t->paused) {
            t->paused = true;
            t->status = SyncTaskStatus::paused;
        }
    };
    f.runEngine();
    const SyncTask* task = f.host.task(id);
    EXPECT_EQ(task->status, SyncTaskStatus::success);
    EXPECT_FALSE(task->paused);
    EXPECT_EQ(f.storedHash(id), sha256sumOf(task->localPath));
}

TEST(ParallelUploadEngine, ATaskRemovedMidPassIsNeitherFinishedNorCompleted)
{
    EngineFixture f;
    f.addFile(QStringLiteral("d.mp4"), 80 * kMiB);
    QString sessionId;
    f.host.afterUpdate = [&sessionId](InMemoryHost& h, const QUuid& taskId) {
        const SyncTask* t = h.task(taskId);
        if (t->confirmedChunks == 1 && t->speedBps > 0) {
            // The id is copied before the list is cleared, because t points at an entry of that
            // list and must not be used afterwards.
            sessionId = *t->sessionId;
            h.taskList.clear();
        }
    };
    f.runEngine();
    // Shows that the hook really fired. With an empty id the paths below would match no request,
    // and the counts would pass without testing anything.
    ASSERT_FALSE(sessionId.isEmpty());
    EXPECT_EQ(
        f.requestCount("POST", QStringLiteral("/v1/mac-inbox/sessions/") + sessionId + QStringLiteral("/complete")), 0);
    // 80 MiB makes ten chunks, 0 to 9. The check asks for fewer than ten rather than an exact
    // number, since chunks already under way when the task disappears may still arrive.
    qsizetype puts = 0;
    for (int i = 0; i < 10; ++i)
        puts += f.requestCount("PUT",
                               QStringLiteral("/v1/mac-inbox/sessions/") + sessionId + QStringLiteral("/chunks/")
                                   + QString::number(i));
    EXPECT_LT(puts, 10);
    EXPECT_TRUE(f.host.milestones.size() == 1 && f.host.milestones[0].event == QStringLiteral("upload_started"));
}

TEST(ParallelUploadEngine, CompletionFailuresAndTheStageDeadlineFailTheTask)
{
    struct Case {
        const char* name;
        QJsonObject completeReply;
        QString error;
    };
    // The last two cases differ only in the reply to the completion request, while the scripted
    // snapshots say verifying in both. The state quoted in the timeout text therefore comes from
    // that reply, with a question mark when it names none.
    const Case cases[] = {
        {"failed with an error",
         {{"ok", true}, {"state", "failed"}, {"error", "hash_mismatch"}},
         QStringLiteral("hash_mismatch")},
        {"failed without a reason", {{"ok", true}, {"state", "failed"}}, QStringLiteral("服务端处理失败")},
        {"stuck verifying",
         {{"ok", true}, {"state", "verifying"}},
         QStringLiteral("等待服务端处理超时（state=verifying）")},
        {"stuck without a state", {{"ok", true}}, QStringLiteral("等待服务端处理超时（state=?）")},
    };
    for (const Case& c : cases) {
        EngineFixture f;
        f.waitClock.setAsyncSleepStretch(100.0); // each 0.5 s poll lasts 50 virtual seconds
        const QUuid id = f.addFile(QStringLiteral("e.mp4"), 1000);
        f.scriptSession(id, "POST", QStringLiteral("/complete"), jsonReply(200, c.completeReply), 1);
        // The count of -1 keeps this answer in place for as long as the engine polls. With a
        // limited count the node's own state would come through in the end, and the stuck cases
        // would not reach their deadline.
        f.scriptSession(id, "GET", QString(),
                        jsonReply(200, {{"ok", true}, {"state", "verifying"}, {"stage", "checking"}}), -1);
        f.runEngine();
        const SyncTask* task = f.host.task(id);
        EXPECT_EQ(task->status, SyncTaskStatus::failed) << c.name;
        EXPECT_EQ(task->error, c.error) << c.name;
        EXPECT_TRUE(f.host.logCodes(id).contains(QStringLiteral("verify/complete_requested"))) << c.name;
    }
}

TEST(ParallelUploadEngine, TheTicketIsReusedRenewedAtItsExpiryAndDroppedOnACategoryChange)
{
    EngineFixture f;
    // Returns the total number of ticket requests since the fixture was made, not those of this
    // run, so an unchanged number means that the ticket was reused.
    const auto runOne = [&f](const QString& name) {
        f.addFile(name, 100);
        f.runEngine();
        return f.requestCount("POST", QStringLiteral("/v1/mac-sync/upload-ticket"));
    };
    EXPECT_EQ(runOne(QStringLiteral("1.mp4")), 1);
    EXPECT_EQ(runOne(QStringLiteral("2.mp4")), 1);
    // The ticket expires in an hour: 70 s before, it is still used; 60 s before, it is not.
    f.wallClock.shift = 3600 - 70;
    EXPECT_EQ(runOne(QStringLiteral("3.mp4")), 1);
    f.wallClock.shift = 3600 - 60;
    EXPECT_EQ(runOne(QStringLiteral("4.mp4")), 2);
    EXPECT_FALSE(f.chooser.forgotten.isEmpty()); // the new ticket dropped the node's clients

    // Turning the clock back takes expiry out of the picture, so the third request can only be due
    // to the changed category.
    f.wallClock.shift = 0;
    f.host.profile->upload.category = QStringLiteral("duanshipin");
    EXPECT_EQ(runOne(QStringLiteral("5.mp4")), 3);
    for (const SyncTask& t : f.host.taskList)
        EXPECT_EQ(t.status, SyncTaskStatus::success) << t.fileName.toStdString();
}

TEST(ParallelUploadEngine, FallsBackToThePlainBaseOnTheNextPort)
{
    EngineFixture f;
    // The single 503 is used up by the read at the first base; the next read, at the plain base,
    // is answered by the node.
    f.server.script("GET", "/v1/mac-inbox/capabilities", jsonReply(503, {{"ok", false}, {"message", "down"}}), 1);
    const QUuid id = f.addFile(QStringLiteral("f.mp4"), 2 * kMiB);
    f.runEngine();
    const QString plain = QStringLiteral("http://127.0.0.1:%1").arg(f.port + 1);
    // The list holds one key only, so the chooser was not asked about the HTTPS base whose
    // capabilities read had failed.
    EXPECT_EQ(f.chooser.negotiatedKeys, QStringList{plain});
    // Only the node's preparation is checked here: the chunks go to the HTTPS endpoint the
    // session names, and the node client then applies the pin it learned there to the plain base.
    const SyncTask* task = f.host.task(id);
    const QStringList codes = f.host.logCodes(id);
    ASSERT_TRUE(codes.contains(QStringLiteral("negotiate/transport_selected")));
    bool named = false;
    for (const TaskLogEntry& e : task->logs)
        named = named || (e.code == QStringLiteral("transport_selected") && e.message.contains(plain));
    EXPECT_TRUE(named);
}

// The node's certificate changes between two uploads. The refused pin is followed by one more
// capabilities read over TLS: an answer announcing the new certificate, or none (trust on first
// use over TLS), re-pins to it and the upload goes on; an answer announcing a certificate other
// than the one presented fails the task with the pin text. Nothing ever goes out in clear.
TEST(ParallelUploadEngine, ARotatedCertificateIsPinnedAgainOnlyWhenTheTlsAnswerAgrees)
{
    // Says whose fingerprint the capabilities answer carries after the change: that of the new
    // certificate, no fingerprint, or one that belongs to neither certificate.
    enum class Announce { presented, none, another };
    const struct {
        const char* name;
        Announce announce;
    } cases[] = {
        {"announces the new certificate", Announce::presented},
        {"announces none", Announce::none},
        {"announces another certificate", Announce::another},
    };
    for (const auto& c : cases) {
        EngineFixture f;
        const QUuid first = f.addFile(QStringLiteral("1.mp4"), 100);
        f.runEngine();
        ASSERT_EQ(f.host.task(first)->status, SyncTaskStatus::success) << c.name;

        // A freshly generated identity has another fingerprint than the one pinned during the
        // first upload, so the engine meets a mismatch on the second.
        const peer::TlsIdentity rotated = peer::TlsIdentity::generate();
        f.server.setIdentity(rotated);
        if (c.announce == Announce::none)
            f.node->setAnnounceFingerprint(false);
        if (c.announce == Announce::another)
            f.server.script("GET", "/v1/mac-inbox/capabilities",
                            jsonReply(200, {{"ok", true}, {"tls_fingerprint_sha256", QString(64, u'e')}}), -1);
        // Marks where the second upload begins in the server's request list. The loops start from
        // here, so requests of the first upload can neither satisfy nor break the checks.
        const qsizetype before = f.server.requests().size();
        const QUuid second = f.addFile(QStringLiteral("2.mp4"), 3000);
        f.runEngine();

        const SyncTask* task = f.host.task(second);
        const QList<peer::PeerRequest> requests = f.server.requests();
        ASSERT_GT(requests.size(), before) << c.name; // the capabilities were read once more
        for (qsizetype i = before; i < requests.size(); ++i)
            EXPECT_TRUE(requests[i].tls) << c.name << ": " << requests[i].target.constData();
        if (c.announce == Announce::another) {
            EXPECT_EQ(task->status, SyncTaskStatus::failed) << c.name;
            EXPECT_TRUE(task->error && task->error->contains(QStringLiteral("节点证书指纹校验失败")))
                << c.name << ": " << task->error.value_or(QString()).toStdString();
            // After a contradicting answer only capabilities reads may appear: no session is
            // opened and no chunk is sent to a node whose certificate is in doubt.
            for (qsizetype i = before; i < requests.size(); ++i)
                EXPECT_EQ(requests[i].path, "/v1/mac-inbox/capabilities") << c.name;
            continue;
        }
        EXPECT_EQ(task->status, SyncTaskStatus::success)
            << c.name << ": " << task->error.value_or(QString()).toStdString();
        EXPECT_EQ(f.storedHash(second), sha256sumOf(task->localPath)) << c.name;
        // The log shows the first 12 characters of the pinned fingerprint. Matching them against
        // the new identity tells a renewed pin from a success that kept the old one.
        bool pinnedAnew = false;
        for (const TaskLogEntry& e : task->logs)
            pinnedAnew = pinnedAnew
                || (e.code == QStringLiteral("transport_selected")
                    && e.message.endsWith(QStringLiteral(" · pin ") + rotated.sha256Fingerprint().left(12)));
        EXPECT_TRUE(pinnedAnew) << c.name;
    }
}

namespace {

// What the model asks for on its own while a task uploads, through the clients it shares with
// the engine; failures do not matter here.
QCoro::Task<> ignoringFailure(QCoro::Task<> work)
{
    // The task is taken by value and so lives in this coroutine's frame until it ends. Any
    // exception stops here; otherwise awaiting the side work later would throw into the test.
    try {
        co_await std::move(work);
    } catch (...) {
    }
}

QCoro::Task<> profileRefresh(EngineFixture& f)
{
    co_await f.controlPlaneApi->syncProfile(*f.host.token);
}

QCoro::Task<> assetLookUp(EngineFixture& f, QString hash)
{
    co_await f.controlPlaneApi->fetchAssetByHash(*f.host.token, hash);
}

// Takes the same path as an engine delivery for preparing the node, then sends the cover from a
// pool thread so that the blocking call does not hold up the event loop. The hash is a value
// parameter because the coroutine outlives the hook that starts it.
QCoro::Task<> coverThroughTheNode(EngineFixture& f, QString hash, QThreadPool* pool)
{
    const NodeContext node = co_await f.engine->prepareNode(*f.host.token, *f.host.profile);
    const auto send = [api = node.api, hash] { api->uploadCover(hash, "jpeg", QStringLiteral("c.jpg")); };
    co_await runOnPool(pool, send);
}

} // namespace

// A request is logged into the task it was made for, or into none: the model's own requests
// during an upload (a profile refresh, another task's asset look-up, a node made ready for a
// cover and the cover sent through it) leave the uploading task's log without their lines.
TEST(ParallelUploadEngine, RequestsMadeForOthersDuringAnUploadStayOutOfItsLog)
{
    EngineFixture f;
    // Declared before sideWork, so that the pool is still there when the coroutines that use it
    // are destroyed.
    QThreadPool pool;
    const QUuid id = f.addFile(QStringLiteral("u.mp4"), 3 * kMiB);
    const QString otherHash = QString(64, u'c');
    std::vector<QCoro::Task<>> sideWork;
    // Starts the side work once, at the first update that finds the task uploading. The tasks are
    // kept in the vector because a QCoro task begins at once and its result is awaited only after
    // the run.
    f.host.afterUpdate = [&](InMemoryHost& h, const QUuid& taskId) {
        if (!sideWork.empty() || h.task(taskId)->status != SyncTaskStatus::uploading)
            return;
        sideWork.push_back(ignoringFailure(profileRefresh(f)));
        sideWork.push_back(ignoringFailure(assetLookUp(f, otherHash)));
        sideWork.push_back(ignoringFailure(coverThroughTheNode(f, otherHash, &pool)));
    };
    f.runEngine();
    ASSERT_EQ(sideWork.size(), 3);
    // The side work may outlast the upload. It has to be finished before the log is read, or a
    // stray line could arrive after the checks.
    for (QCoro::Task<>& work : sideWork)
        test::await(std::move(work));
    // These counts prove that the foreign requests really reached the servers; without them their
    // absence from the log would say nothing.
    ASSERT_EQ(f.requestCount("GET", QStringLiteral("/v1/mac-sync/sync-profile")), 1);
    ASSERT_EQ(f.requestCount("PUT", QStringLiteral("/v1/mac-inbox/materials/") + otherHash + QStringLiteral("/cover")),
              1);
    // Delivers whatever is still posted to this thread, so that a misplaced log line queued from
    // another thread is in the log before it is examined.
    QCoreApplication::processEvents();

    const SyncTask* task = f.host.task(id);
    EXPECT_EQ(task->status, SyncTaskStatus::success);
    QStringList calls;
    for (const TaskLogEntry& e : task->logs) {
        if (e.code == QStringLiteral("http_call"))
            calls << e.message;
    }
    // The task's own requests are there, each once.
    EXPECT_EQ(calls.count(QStringLiteral("POST /v1/mac-sync/upload-ticket")), 1) << calls.join(u'|').toStdString();
    // Preparing the node (its capabilities, the transport probes) is not the task's own work.
    EXPECT_EQ(calls.count(QStringLiteral("GET /v1/mac-inbox/capabilities")), 0) << calls.join(u'|').toStdString();
    EXPECT_EQ(calls.count(QStringLiteral("POST /v1/mac-inbox/sessions")), 1) << calls.join(u'|').toStdString();
    for (const QString& call : calls) {
        EXPECT_NE(call, QStringLiteral("GET /v1/mac-sync/sync-profile"));
        EXPECT_NE(call, QStringLiteral("GET mac-sync/asset-by-hash"));
        EXPECT_FALSE(call.contains(QStringLiteral("/cover"))) << call.toStdString();
    }
}

TEST(ParallelUploadEngine, TasksThatCannotStartFailOrWaitWithoutNetworkWork)
{
    EngineFixture f;
    // No profile for the folder: the loop stops and the task keeps waiting.
    const QUuid waiting = f.addFile(QStringLiteral("w.mp4"), 10);
    // A copy is kept so that the second half can restore the same profile after the first half has
    // run without one.
    const std::optional<SyncProfile> profile = f.host.profile;
    f.host.profile.reset();
    f.runEngine();
    EXPECT_EQ(f.host.task(waiting)->status, SyncTaskStatus::waiting);
    EXPECT_TRUE(f.server.requests().isEmpty());

    // Direct upload off, file gone, video not included.
    f.host.profile = profile;
    // An absent value counts as switched off, just as an explicit false does in the cover test
    // further down.
    f.host.profile->upload.direct_upload.reset();
    const QUuid gone = f.addFile(QStringLiteral("gone.mp4"), 10);
    // Removed after the task was added, so the task is valid in the queue and the loss shows only
    // when the engine turns to it.
    QFile::remove(f.host.task(gone)->localPath);
    const QUuid coverOnly = f.addFile(QStringLiteral("x.mp4"), 10);
    f.host.updateTask(coverOnly, [](SyncTask& t) { t.includeVideo = false; });
    f.runEngine();
    EXPECT_EQ(f.host.task(waiting)->error,
              QStringLiteral("未开启节点直连（direct_upload），请检查账号绑定节点与 QL_INBOX_ENABLED"));
    EXPECT_EQ(f.host.logCodes(waiting), QStringList{QStringLiteral("negotiate/direct_disabled")});
    // Direct upload is off for this task and the next as well, yet they report their own errors.
    // The checks for the file and for the included video therefore come before the one for direct
    // upload.
    EXPECT_EQ(f.host.task(gone)->error, QStringLiteral("文件不存在"));
    EXPECT_FALSE(f.host.task(gone)->contentHash.has_value());
    EXPECT_EQ(f.host.task(coverOnly)->error, QStringLiteral("未勾选视频且视频未上传，无法只传封面"));
    EXPECT_TRUE(f.server.requests().isEmpty());
}

TEST(ParallelUploadEngine, TheQueueTakesForcedTasksFirstThenPlainOnesThenPendingCovers)
{
    SyncTask a, b, c, paused;
    a.id = QUuid::createUuid();
    b.id = QUuid::createUuid();
    b.force = true;
    c.id = QUuid::createUuid();
    c.status = SyncTaskStatus::success;
    c.coverLocalPath = QStringLiteral("/x/c.jpg");
    c.coverStatus = CoverAssetStatus::pending;
    paused.id = QUuid::createUuid();
    paused.force = true;
    paused.paused = true;
    // The list runs nearly opposite to the expected order, so picking by position would fail. The
    // paused task stands first and is forced too, which shows that the pause outweighs the force.
    QList<SyncTask> tasks{paused, c, a, b};
    const QList<QUuid> expected{b.id, a.id, c.id};
    for (const QUuid& id : expected) {
        const std::optional<SyncTask> next = ParallelUploadEngine::nextTask(tasks);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->id, id);
        // nextTask only looks at the list it is given; removing the chosen task stands in for its
        // completion and lets the next rank come up.
        tasks.removeIf([&](const SyncTask& t) { return t.id == id; });
    }
    // Only the paused task is left in the list now, and it must not be offered.
    EXPECT_FALSE(ParallelUploadEngine::nextTask(tasks).has_value());
}

TEST(ParallelUploadEngine, SessionMetaComesFromTheFolder)
{
    SyncTask task;
    task.localPath = QStringLiteral("/media/剧/第1集.mp4");
    SyncFolder series;
    series.name = QStringLiteral("剧");
    series.pathDisplay = QStringLiteral("/media/剧");
    series.isDramaSeries = true;
    // A title of nothing but spaces counts as missing, so series_title falls back to the folder's
    // name, 剧.
    series.dramaSeriesTitle = QStringLiteral("  ");
    SyncFolder elsewhere;
    // This folder has no name, so the last part of its path, place, is used. The file lies outside
    // it, so the relative path is the whole path without its leading slash, and without a series
    // there are no drama keys.
    elsewhere.pathDisplay = QStringLiteral("/other/place");

    using Meta = QMap<QString, QString>;
    EXPECT_EQ(UploadSessionMeta::dramaUploadMeta(task, &series),
              (Meta{{QStringLiteral("relative_path"), QStringLiteral("第1集.mp4")},
                    {QStringLiteral("sync_folder_name"), QStringLiteral("剧")},
                    {QStringLiteral("drama"), QStringLiteral("1")},
                    {QStringLiteral("series_title"), QStringLiteral("剧")}}));
    EXPECT_EQ(UploadSessionMeta::dramaUploadMeta(task, &elsewhere),
              (Meta{{QStringLiteral("relative_path"), QStringLiteral("media/剧/第1集.mp4")},
                    {QStringLiteral("sync_folder_name"), QStringLiteral("place")}}));
    EXPECT_TRUE(UploadSessionMeta::dramaUploadMeta(task, nullptr).isEmpty());
}

TEST(ParallelUploadEngine, TheRelativePathIsBelowTheFolderOnlyAtASlash)
{
    // A plain prefix comparison would accept /a/Videos2/x.mp4 as lying in /a/Videos and leave
    // 2/x.mp4. The match has to end at a slash, whether or not the folder's path brings one of its
    // own.
    const struct {
        const char* folder;
        const char* file;
        const char* relative;
    } cases[] = {
        {"/a/Videos", "/a/Videos/x.mp4", "x.mp4"},
        {"/a/Videos/", "/a/Videos/sub/x.mp4", "sub/x.mp4"},
        // A sibling whose name starts with the folder's is outside it.
        {"/a/Videos", "/a/Videos2/x.mp4", "a/Videos2/x.mp4"},
        {"/a/Videos", "/b/x.mp4", "b/x.mp4"},
    };
    for (const auto& c : cases) {
        SyncTask task;
        task.localPath = QString::fromUtf8(c.file);
        SyncFolder folder;
        folder.pathDisplay = QString::fromUtf8(c.folder);
        EXPECT_EQ(UploadSessionMeta::dramaUploadMeta(task, &folder).value(QStringLiteral("relative_path")),
                  QString::fromUtf8(c.relative))
            << c.folder << " " << c.file;
    }
}

TEST(ParallelUploadEngine, APendingCoverOfAFinishedTaskGoesThroughTheCoverPathOnly)
{
    EngineFixture f;
    const QUuid id = f.addFile(QStringLiteral("g.mp4"), 10);
    // The video counts as delivered, so leaving it out is no error here, unlike for a task that
    // was never uploaded. Only the pending cover brings the task back into the queue.
    f.host.updateTask(id, [](SyncTask& t) {
        t.status = SyncTaskStatus::success;
        t.includeVideo = false;
        t.coverLocalPath = QStringLiteral("/media/g.jpg");
        t.coverStatus = CoverAssetStatus::pending;
    });
    f.host.profile->upload.direct_upload = false;
    f.runEngine();
    // The failure is recorded in the cover's own fields, and the finished video keeps its success
    // status.
    EXPECT_EQ(f.host.task(id)->coverStatus, CoverAssetStatus::failed);
    EXPECT_EQ(f.host.task(id)->coverError, QStringLiteral("未开启节点直连，无法上传封面"));
    EXPECT_EQ(f.host.task(id)->status, SyncTaskStatus::success);

    f.host.profile->upload.direct_upload = true;
    f.host.updateTask(id, [](SyncTask& t) { t.coverStatus = CoverAssetStatus::pending; });
    f.runEngine();
    EXPECT_EQ(f.host.coverUploads, QList<QUuid>{id});
    // One notification for each run, the failed cover and the uploaded one, while coverUploads has
    // a single entry because the first run stopped before the upload.
    EXPECT_EQ(f.host.notified, (QList<QUuid>{id, id}));
    EXPECT_EQ(f.host.task(id)->coverStatus, CoverAssetStatus::success);
    EXPECT_TRUE(f.host.milestones.isEmpty());
}

TEST(ParallelUploadEngine, AKnownHashIsNotRecomputedAndAPauseDuringHashingKeepsTheNewHash)
{
    EngineFixture f;
    const QUuid known = f.addFile(QStringLiteral("h.mp4"), 100);
    // The value only has to be present: the engine takes it as it is, and a recomputation would be
    // visible as a hashing status in the recorded list.
    f.host.updateTask(known, [](SyncTask& t) { t.contentHash = QStringLiteral("0").repeated(64); });
    const QUuid paused = f.addFile(QStringLiteral("i.mp4"), 100);
    QList<SyncTaskStatus> statusesOfKnown;
    f.host.afterUpdate = [&](InMemoryHost& h, const QUuid& taskId) {
        SyncTask* t = const_cast<SyncTask*>(h.task(taskId));
        if (taskId == known)
            statusesOfKnown.append(t->status);
        // Pauses at the start of hashing. The hash is still finished and stored, after which the
        // task stops as paused.
        if (taskId == paused && t->status == SyncTaskStatus::hashing)
            t->paused = true;
    };
    f.host.profile->upload.direct_upload = false; // nothing goes to the network
    f.runEngine();
    EXPECT_FALSE(statusesOfKnown.contains(SyncTaskStatus::hashing));
    EXPECT_EQ(f.host.task(paused)->status, SyncTaskStatus::paused);
    // Keeping the hash spares a resumed task the work, since a task that has one does not go
    // through hashing again.
    EXPECT_EQ(f.host.task(paused)->contentHash, sha256sumOf(f.host.task(paused)->localPath));
}

TEST(ParallelUploadEngine, ATaskRemovedDuringHashingStartsNoNodeWork)
{
    EngineFixture f;
    const QUuid id = f.addFile(QStringLiteral("r.mp4"), 100);
    // Hashing comes before the node is prepared, so the engine has to look the task up again
    // afterwards; the request count below would grow if it went on with its old copy.
    f.host.afterUpdate = [id](InMemoryHost& h, const QUuid& taskId) {
        if (taskId == id && h.task(taskId)->status == SyncTaskStatus::hashing)
            h.taskList.clear();
    };
    const qsizetype before = f.server.requests().size();
    f.runEngine();
    EXPECT_TRUE(f.host.taskList.isEmpty());
    EXPECT_EQ(f.server.requests().size(), before);
    EXPECT_TRUE(f.host.milestones.isEmpty());
}

TEST(ParallelUploadEngine, KicksWhileRunningStartNoSecondLoopAndSignedOutStopsAtOnce)
{
    EngineFixture f;
    f.addFile(QStringLiteral("j.mp4"), 100);
    f.addFile(QStringLiteral("k.mp4"), 100);
    int idles = 0;
    // The signal marks the end of a loop, so counting it shows how many loops ran: a second one
    // started by the extra kick would raise the count to 2.
    QObject::connect(f.engine.get(), &ParallelUploadEngine::idle, [&idles] { ++idles; });
    f.engine->kick();
    f.engine->kick();
    // The loop counts as running as soon as kick() returns, which is what makes the second kick a
    // call on a running engine.
    EXPECT_TRUE(f.engine->isRunning());
    f.runEngine();
    EXPECT_EQ(idles, 1);
    for (const SyncTask& t : f.host.taskList)
        EXPECT_EQ(t.status, SyncTaskStatus::success);

    // Without a token the loop ends before it touches a task, so the new file stays waiting
    // instead of failing and can be sent after the next sign-in.
    f.host.token.reset();
    f.addFile(QStringLiteral("l.mp4"), 100);
    const qsizetype before = f.server.requests().size();
    f.runEngine();
    EXPECT_EQ(f.host.taskList.last().status, SyncTaskStatus::waiting);
    EXPECT_EQ(f.server.requests().size(), before);
}

// A forced task's old node session is deleted first; the account signs out and another signs in
// (with a category and a concurrency of its own) while the node answers. The delivery opens its
// new node session with what it started with: no category, as the first account has none, and
// the first account's parallelism.
TEST(ParallelUploadEngine, AForcedDeliveryKeepsItsSessionsFactsAcrossTheDeletion)
{
    EngineFixture f;
    f.host.profile->upload.category.reset();
    // Two is the first account's value and the second account brings eight, so the parallel field
    // of the session request tells which of them was used.
    f.host.maxConcurrency = 2;
    const QUuid id = f.addFile(QStringLiteral("forced.mp4"), 300 * 1024);
    f.host.updateTask(id, [](SyncTask& t) {
        t.force = true;
        t.sessionId = QStringLiteral("s-old");
    });
    // The node answers the deletion only once the GUI thread has switched the accounts.
    bool signedIn = false;
    // Makes the server's handler wait for the switch. Answering earlier would let the engine open
    // its new session before the accounts had changed, and the test would pass without testing the
    // case.
    QSemaphore switched;
    f.server.route("DELETE", QStringLiteral("/v1/mac-inbox/sessions/{id}"), [&](const peer::PeerRequest&) {
        // The handler must not touch the host from its own thread, so the switch is queued to the
        // thread the host lives in, where the engine works too.
        QMetaObject::invokeMethod(
            &f.host,
            [&] {
                f.signInAnotherAccount(QStringLiteral("电影"), 8);
                signedIn = true;
                switched.release();
            },
            Qt::QueuedConnection);
        // The wait is limited to 30 s, so a switch that does not happen ends in the failed check
        // of signedIn and not in a hanging test.
        switched.tryAcquire(1, 30000);
        return peer::PeerReply::json(200, {{QStringLiteral("ok"), true}});
    });
    f.runEngine();

    ASSERT_TRUE(signedIn);
    EXPECT_EQ(f.requestCount("DELETE", QStringLiteral("/v1/mac-inbox/sessions/s-old")), 1);
    const SyncTask& task = *f.host.task(id);
    EXPECT_EQ(task.status, SyncTaskStatus::success) << task.error.value_or(QString()).toStdString();
    // The list has one entry and it is empty: the first account's missing category is kept as
    // missing and not filled in from the second account.
    EXPECT_EQ(f.openedSessionCategories(), QList<std::optional<QString>>{std::nullopt});
    const QList<peer::PeerRequest> opened = f.server.requests("POST", "/v1/mac-inbox/sessions");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(opened.first().body)[QStringLiteral("parallel")].toInt(), 2);
}

// The upload ticket belongs to the signed-in session whose token asked for it: an answer that
// arrives after that session ended is kept by nobody, a ticket is reused only under the same
// token, and a forgotten session leaves nothing for the next one.
TEST(ParallelUploadEngine, ATicketServesOnlyTheSessionThatAskedForIt)
{
    EngineFixture f;
    // Asks the server anew at each call, so the sizes compared below are running totals over the
    // whole test.
    const auto tickets = [&] { return f.server.requests("POST", "/v1/mac-sync/upload-ticket"); };
    const auto prepare = [&] { return test::await(f.engine->prepareNode(*f.host.token, *f.host.profile)); };

    // Signed out while the ticket request is under way.
    QCoro::Task<NodeContext> preparing = f.engine->prepareNode(*f.host.token, *f.host.profile);
    // The coroutine has already begun and is waiting for its ticket, so the sign-out falls between
    // the request and the answer.
    f.host.token.reset();
    try {
        test::await(std::move(preparing));
        ADD_FAILURE() << "a ticket for an ended session was used";
    } catch (const DirectUnavailable& error) {
        EXPECT_EQ(error.description(), QStringLiteral("登录会话已结束"));
    }
    // The request did go out, so the error above stems from the answer being refused and not from
    // a check before sending.
    ASSERT_EQ(tickets().size(), 1);

    // The next sign-in asks again, with its own token, and then reuses its ticket.
    f.host.token = f.plane->issueToken(QStringLiteral("demo"));
    // Two preparations under one token add a single request, taking the total from 1 to 2.
    prepare();
    prepare();
    ASSERT_EQ(tickets().size(), 2);
    EXPECT_EQ(tickets().last().bearerToken(), f.host.token->toUtf8());

    // Another sign-in, even of the same account at the same target, gets a ticket of its own.
    f.host.token = f.plane->issueToken(QStringLiteral("demo"));
    // Account and profile are the same as before and only the token differs, so the third request
    // shows that the token is part of what a ticket is kept for.
    prepare();
    ASSERT_EQ(tickets().size(), 3);
    EXPECT_EQ(tickets().last().bearerToken(), f.host.token->toUtf8());

    // Forgetting the session, as the host does at every sign-out, sign-in and change of address,
    // leaves no ticket behind.
    f.engine->forgetSession();
    // The token has not changed since the last call and would allow reuse, so the fourth request
    // comes from the forgetting alone.
    prepare();
    EXPECT_EQ(tickets().size(), 4);
}
