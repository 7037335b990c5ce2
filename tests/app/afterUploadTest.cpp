/*
 * Exercises what the app model does once a video has been delivered: asking the centre for the
 * published asset, sending the cover to node and centre, posting the notification and updating the
 * badge. A test builds tasks with real files, saves them to the local store and only then starts a
 * model, which reads them from there. The simulated centre and node share one server, so scripted
 * replies and request counts cover both. Much of the work outlives the call that starts it, so
 * tests poll the task's log codes before they check counts and texts.
 */
#include "appFixture.h"

#include "model/localStore.h"
#include "node/nodeInboxAPI.h"
#include "support/awaitTask.h"
#include "support/fakeNotificationServer.h"
#include "support/testData.h"
#include "upload/parallelUploadEngine.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmer::test {
namespace {

using namespace Qt::StringLiterals;

// Both paths serve to script replies and to count requests, so they must equal what the client
// sends.
const QByteArray assetPath = "/v1/mac-sync/asset-by-hash";
const QByteArray coverReplacePath = "/v1/mac-sync/cover-replace";

// A published asset as the control plane describes it: a series episode sent to two consumers,
// with distribution items the summary must leave out.
QJsonObject publishedAsset()
{
    // The asset and the series disagree on purpose about series id (3 and 5) and episode (9 and
    // 1), which shows whose values a task takes. The distribution items cover a code with a
    // status, an empty code, no code and a code without a status.
    return QJsonObject{
        {u"asset"_s,
         QJsonObject{{u"id"_s, 7},
                     {u"asset_no"_s, u"A-7"_s},
                     {u"kind"_s, 2},
                     {u"publish_status"_s, u"published"_s},
                     {u"series_id"_s, 3},
                     {u"episode_no"_s, 9}}},
        {u"series"_s,
         QJsonObject{{u"id"_s, 5}, {u"series_no"_s, u"S-5"_s}, {u"title"_s, u"剧名"_s}, {u"episode_no"_s, 1}}},
        {u"distribute"_s,
         QJsonArray{QJsonObject{{u"consumer_code"_s, u"douyin"_s}, {u"status"_s, u"published"_s}},
                    QJsonObject{{u"consumer_code"_s, u""_s}}, QJsonObject{{u"status"_s, u"lost"_s}},
                    QJsonObject{{u"consumer_code"_s, u"qq"_s}}}},
    };
}

// An asset the centre's cover replacement names, with the consumers it sends the cover to again.
QJsonObject replaceableAsset()
{
    // There is no status on the consumers and no series, so summaries built from this answer
    // consist of codes alone.
    return QJsonObject{
        {u"asset"_s, QJsonObject{{u"id"_s, 7}, {u"asset_no"_s, u"A-7"_s}}},
        {u"distribute"_s,
         QJsonArray{QJsonObject{{u"consumer_code"_s, u"douyin"_s}}, QJsonObject{{u"consumer_code"_s, u"qq"_s}}}},
    };
}

class AfterUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only stored state is prepared here. The model is started by the test, after its tasks
        // and scripts are in place.
        f.storeSignedInState();
        folder = f.storeFolder(u"Videos"_s);
    }

    // A task whose video the node already holds, with a cover beside it when `withCover`.
    SyncTask delivered(const QString& name, bool withCover, SyncTaskStatus status = SyncTaskStatus::success)
    {
        SyncTask t;
        t.id = QUuid::createUuid();
        t.folderId = folder.id;
        // The number derived from the name gives each video its own content and so its own hash.
        // Node and centre look things up by hash, so tasks with equal content would share covers
        // and assets.
        t.localPath = f.writeFile(u"Videos/"_s + name + u".mp4"_s, 2048, int(qHash(name)));
        t.fileName = name + u".mp4"_s;
        t.sizeBytes = 2048;
        t.contentHash = sha256sum(t.localPath);
        t.status = status;
        // All bytes count as received, which a test of an unsent video has to undo.
        t.receivedBytes = t.sizeBytes;
        if (withCover) {
            // The seed is one higher than the video's, and the size of 3000 bytes is recorded
            // below as coverSizeBytes.
            t.coverLocalPath = f.writeFile(u"Videos/"_s + name + u".jpg"_s, 3000, int(qHash(name)) + 1);
            t.coverFileName = name + u".jpg"_s;
            t.coverSizeBytes = 3000;
            t.coverStatus = CoverAssetStatus::pending;
        }
        return t;
    }

    // The tasks must be saved before the model is made, because it loads them on starting. Tests
    // that call this a second time end the running model first.
    AppModel& startWith(const QList<SyncTask>& tasks)
    {
        LocalStore(f.defaults()).saveTasks(tasks);
        return f.makeModel();
    }

    // Stands for the node connection an upload would already have open, so a cover can be sent
    // without running the engine.
    std::shared_ptr<NodeInboxAPI> nodeClient()
    {
        auto api = NodeInboxAPI::create(f.server.baseUrl());
        api->setTicket(u"t-1"_s);
        return api;
    }

    // The codes of the task's log lines of one stage, in order.
    QStringList codes(const QUuid& id, const QString& stage)
    {
        // The task is dereferenced unchecked, so the id must belong to the model that is running
        // now.
        QStringList out;
        for (const TaskLogEntry& e : f.model().task(id)->logs) {
            if (e.stage == stage)
                out << e.code;
        }
        return out;
    }

    // Gives the first entry with this code. The empty string for a missing one lets callers poll
    // until the expected text appears.
    QString message(const QUuid& id, const QString& code)
    {
        for (const TaskLogEntry& e : f.model().task(id)->logs) {
            if (e.code == code)
                return e.message;
        }
        return {};
    }

    // The pauses the model asked of the fixture's clock, in order.
    std::vector<double> sleeps() { return f.waitClock.sleeps(); }

    qsizetype lookUps() { return f.server.requests("GET", assetPath).size(); }

    AppFixture f;
    SyncFolder folder;
};

TEST_F(AfterUpload, AnAssetNotYetPublishedIsAskedForSixTimesOnTheSchedule)
{
    const SyncTask task = delivered(u"ep01"_s, false);
    AppModel& model = startWith({task});
    await(model.finishAfterVideoUpload(task.id, nullptr, model.accessToken()));
    // The ledger entry exists as soon as the awaited call returns, while the look-up is still to
    // be waited for.
    ASSERT_EQ(model.uploadRecords().size(), 1); // the ledger first

    ASSERT_TRUE(waitUntil([&] { return codes(task.id, u"resolve"_s).contains(u"asset_still_pending"_s); }));
    EXPECT_EQ(lookUps(), 6);
    // Six attempts have five pauses between them, the first of 20 and each later one 12 longer:
    // 20, 32, 44, 56, 68.
    EXPECT_EQ(sleeps(), (std::vector<double>{20, 32, 44, 56, 68}));
    // Six empty answers leave one pending line and one closing line, not six.
    EXPECT_EQ(codes(task.id, u"resolve"_s), (QStringList{u"asset_pending"_s, u"asset_still_pending"_s}));
    EXPECT_EQ(message(task.id, u"asset_pending"_s), u"中央尚未入库，稍后自动对账…"_s);
    EXPECT_FALSE(model.task(task.id)->assetId);
}

// A sign-out does not end the look-up: it goes on, to the same address, with the token it
// started with. A change of address ends it, so the token never goes elsewhere.
TEST_F(AfterUpload, TheLookUpOutlivesASignOutButNotAChangeOfAddress)
{
    const SyncTask task = delivered(u"ep01"_s, false);
    AppModel& model = startWith({task});
    // Not awaited: the look-up runs on by itself while the sign-out below is carried out.
    model.resolveAssetAfterUpload(task.id, 6);
    await(model.logout());
    ASSERT_FALSE(model.accessToken());
    ASSERT_TRUE(waitUntil([&] { return codes(task.id, u"resolve"_s).contains(u"asset_still_pending"_s); }));
    EXPECT_EQ(lookUps(), 6);

    // Moved to another address once the first answer is in: nothing more is asked, there or here.
    peer::PeerServer other;
    // With the same identity, a request sent to the new address would pass the TLS check and be
    // counted, so an empty list means that none was sent.
    other.setIdentity(f.server.identity());
    other.listen();
    f.endModel();
    // lookUps() counts what the server has recorded, so the six requests of the first half must
    // go.
    f.server.clearRequests();
    // The sign-out removed the stored login, and the second model needs it again.
    f.storeSignedInState();
    AppModel& again = startWith({task});
    bool moved = false;
    QObject::connect(&again, &AppModel::taskChanged, &again, [&] {
        if (!moved && codes(task.id, u"resolve"_s).contains(u"asset_pending"_s)) {
            // Set before the address changes, so that a taskChanged raised by the change does not
            // commit it a second time.
            moved = true;
            again.commitAPIBaseURL(other.baseUrl());
        }
    });
    again.resolveAssetAfterUpload(task.id, 6);
    ASSERT_TRUE(waitUntil([&] { return moved; }));
    // A condition that never holds turns this into a plain wait, in which a stray look-up would
    // have time to arrive.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(lookUps(), 1);
    EXPECT_TRUE(other.requests().isEmpty());
    other.stop();
}

TEST_F(AfterUpload, AnErrorOnEveryAttemptIsLoggedOnceAfterTheLast)
{
    const SyncTask task = delivered(u"ep02"_s, false);
    // Six scripted refusals, one for each attempt, so that no attempt reaches the simulator's own
    // answer.
    f.server.script("GET", assetPath, peer::PeerReply::json(503, {{u"ok"_s, false}, {u"message"_s, u"维护中"_s}}), 6);
    AppModel& model = startWith({task});
    model.resolveAssetAfterUpload(task.id, 6);

    ASSERT_TRUE(waitUntil([&] { return codes(task.id, u"resolve"_s).contains(u"asset_still_pending"_s); }));
    EXPECT_EQ(lookUps(), 6);
    // The error line takes the place of the pending line; the closing line is the same as for an
    // asset that was never found.
    EXPECT_EQ(codes(task.id, u"resolve"_s), (QStringList{u"asset_resolve_fail"_s, u"asset_still_pending"_s}));
    EXPECT_EQ(message(task.id, u"asset_resolve_fail"_s), u"对账失败：维护中"_s);
}

TEST_F(AfterUpload, AnAssetPublishedMeanwhileIsFoundAndCopiedIntoTaskAndLedger)
{
    const SyncTask task = delivered(u"ep03"_s, false);
    f.plane->addAsset(*task.contentHash, publishedAsset());
    // The centre knows the asset from the start, but the two scripted answers come first. The
    // third look-up therefore finds it, after pauses of 20 and 32.
    f.server.script("GET", assetPath, peer::PeerReply::json(200, {{u"ok"_s, true}, {u"found"_s, false}}), 2);
    AppModel& model = startWith({task});
    await(model.finishAfterVideoUpload(task.id, nullptr, model.accessToken()));

    ASSERT_TRUE(waitUntil([&] { return model.task(task.id)->assetId.has_value(); }));
    EXPECT_EQ(lookUps(), 3);
    EXPECT_EQ(sleeps(), (std::vector<double>{20, 32}));
    const SyncTask& t = *model.task(task.id);
    EXPECT_EQ(t.assetId, 7);
    EXPECT_EQ(t.assetNo, u"A-7"_s);
    EXPECT_EQ(t.publishStatus, u"published"_s);
    EXPECT_EQ(t.kind, 2);
    // The series object prevails over the asset's own fields: 5 and not 3, and below episode 1 and
    // not 9.
    EXPECT_EQ(t.seriesId, 5);
    EXPECT_EQ(t.seriesNo, u"S-5"_s);
    EXPECT_EQ(t.episodeNo, 1);
    // The list keeps the empty code and drops only the item without one. The summary leaves out
    // both and adds a status in brackets where there is one.
    EXPECT_EQ(t.distributeConsumers, (QList<QString>{u"douyin"_s, u""_s, u"qq"_s}));
    EXPECT_EQ(t.distributeSummary, u"douyin(published) · qq"_s);
    EXPECT_TRUE(t.resolvedAt.has_value());
    EXPECT_EQ(codes(task.id, u"resolve"_s), (QStringList{u"asset_pending"_s, u"asset_linked"_s}));
    EXPECT_EQ(message(task.id, u"asset_linked"_s),
              u"对账成功 · asset=A-7 · 短剧「剧名」 第1集 · 分发：douyin(published) · qq"_s);
    ASSERT_EQ(model.uploadRecords().size(), 1);
    EXPECT_EQ(model.uploadRecords().first().assetNo, u"A-7"_s);
    EXPECT_EQ(model.localAssetResolveLabel(task.localPath, folder.id), u"A-7 · douyin(published) · qq"_s);

    // A resolved task is not looked up again automatically; the manual check still asks.
    model.resolveAssetAfterUpload(task.id, 6);
    // The count goes from 3 to 4 for two calls, so the automatic one sent nothing.
    EXPECT_EQ(await(model.resolveAssetNow(task.id)), std::nullopt);
    EXPECT_EQ(lookUps(), 4);
}

TEST_F(AfterUpload, ManualAndFileLookUpsAnswerWithShortTexts)
{
    const SyncTask task = delivered(u"ep04"_s, false);
    // This file has a ledger entry but no task, so its hash can come only from the ledger.
    const QString ledgerOnly = f.writeFile(u"Videos/old.mp4"_s, 4096, 9);
    LocalUploadRecord record;
    record.id = u"ledger-1"_s;
    record.contentHash = sha256sum(ledgerOnly);
    record.localPath = ledgerOnly;
    record.fileName = u"old.mp4"_s;
    record.sizeBytes = 4096;
    record.status = u"success"_s;
    record.folderId = folder.id;
    LocalStore(f.defaults()).saveUploadRecords({record});
    AppModel& model = startWith({task});

    // The manual checks return a short reason, or nullopt when the asset was found.
    EXPECT_EQ(await(model.resolveAssetNow(task.id)), u"尚未入库"_s);
    EXPECT_EQ(codes(task.id, u"resolve"_s), QStringList{u"asset_pending"_s});
    // An unknown task gets the same answer as one without a hash.
    EXPECT_EQ(await(model.resolveAssetNow(QUuid::createUuid())), u"缺少 content_hash"_s);
    EXPECT_EQ(await(model.resolveAssetForLocalPath(folder.id, f.dir.filePath(u"Videos/none.mp4"_s))), u"无台账 hash"_s);
    EXPECT_EQ(await(model.resolveAssetForLocalPath(folder.id, ledgerOnly)), u"尚未入库"_s);
    // A ledger entry alone gives no label; it takes an asset number.
    EXPECT_EQ(model.localAssetResolveLabel(ledgerOnly, folder.id), std::nullopt);

    f.plane->addAsset(record.contentHash, publishedAsset());
    EXPECT_EQ(await(model.resolveAssetForLocalPath(folder.id, ledgerOnly)), std::nullopt);
    EXPECT_EQ(model.uploadRecords().first().assetId, 7);
    // Read through a fresh store, so this sees what was saved and not the model's memory.
    EXPECT_EQ(LocalStore(f.defaults()).loadUploadRecords().first().assetNo, u"A-7"_s);
    EXPECT_EQ(model.localAssetResolveLabel(ledgerOnly, folder.id), u"A-7 · douyin(published) · qq"_s);
    // The path alone is not enough to find the entry: without the folder there is no label.
    EXPECT_EQ(model.localAssetResolveLabel(ledgerOnly, std::nullopt), std::nullopt);

    // A task whose asset number is empty leaves the label to its ledger entry.
    SyncTask emptyNo = task;
    emptyNo.id = QUuid::createUuid();
    emptyNo.localPath = ledgerOnly;
    emptyNo.assetNo = u""_s;
    f.endModel();
    AppModel& again = startWith({emptyNo});
    EXPECT_EQ(again.localAssetResolveLabel(ledgerOnly, folder.id), u"A-7 · douyin(published) · qq"_s);

    // Without credentials the next model starts signed out but still loads the saved tasks.
    f.credentials.items.clear();
    AppModel& signedOut = f.makeModel();
    EXPECT_EQ(await(signedOut.resolveAssetNow(emptyNo.id)), u"未登录"_s);
}

// Where the paired cover of a delivered video ends, by which side took it.
TEST_F(AfterUpload, ACoverNeedsTheNodeOrTheCentre)
{
    struct Case {
        const char* name;
        bool node; // a node client is given
        bool nodeFails; // the node refuses the image
        bool knownAsset; // the centre knows the hash (else it refuses)
        bool signedIn;
        CoverAssetStatus status;
        const char* error; // the cover error, or "" for none
        QStringList codes;
    };
    // One side accepting the cover is enough for success, and a refusal by the other is only
    // logged. A side that is not tried leaves no code: without a node there is no cover_node line,
    // and signed out there is no cover_center line.
    const Case cases[] = {
        {"node only",
         true,
         false,
         false,
         true,
         CoverAssetStatus::success,
         "",
         {"cover_upload", "cover_node_ok", "cover_center_fail", "cover_ok"}},
        {"centre only",
         true,
         true,
         true,
         true,
         CoverAssetStatus::success,
         "",
         {"cover_upload", "cover_node_fail", "cover_center_ok", "cover_ok"}},
        {"both",
         true,
         false,
         true,
         true,
         CoverAssetStatus::success,
         "",
         {"cover_upload", "cover_node_ok", "cover_center_ok", "cover_ok"}},
        {"neither",
         false,
         false,
         false,
         true,
         CoverAssetStatus::failed,
         "素材不存在",
         {"cover_upload", "cover_center_fail", "cover_failed"}},
        {"no node, signed out",
         false,
         false,
         true,
         false,
         CoverAssetStatus::failed,
         "无节点连接且未打中央换封面",
         {"cover_upload", "cover_failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model of the previous case ends before its stored state is replaced. Storing the
        // login anew also restores the credentials that a signed-out case has removed.
        f.endModel();
        f.server.clearScripts();
        f.storeSignedInState();
        if (!c.signedIn)
            f.credentials.items.clear();
        // The case name becomes a file name: "no node, signed out" turns into
        // "no_node__signed_out". Distinct names also keep the hashes apart, which matters because
        // assets added for earlier cases are not removed.
        const SyncTask task = delivered(QString::fromUtf8(c.name).replace(u' ', u'_').replace(u',', u'_'), true);
        if (c.knownAsset)
            f.plane->addAsset(*task.contentHash, replaceableAsset());
        // The node addresses a cover by the hash of its video, so the refusal applies to this
        // case's video alone.
        if (c.nodeFails)
            f.server.script("PUT", "/v1/mac-inbox/materials/" + task.contentHash->toLatin1() + "/cover",
                            peer::PeerReply::json(500, {{u"ok"_s, false}, {u"message"_s, u"磁盘已满"_s}}));
        AppModel& model = startWith({task});
        await(model.uploadPairedCoverDuringSync(task.id, c.node ? nodeClient() : nullptr, model.accessToken()));

        const SyncTask& t = *model.task(task.id);
        EXPECT_EQ(t.coverStatus, c.status);
        EXPECT_EQ(t.coverError.value_or(QString()), QString::fromUtf8(c.error));
        EXPECT_EQ(codes(task.id, u"cover"_s), c.codes);
        // The node holds the cover exactly when it was given one and did not refuse it, whatever
        // the centre said.
        EXPECT_EQ(bool(f.node->cover(*task.contentHash)), c.node && !c.nodeFails);
        if (c.status == CoverAssetStatus::success) {
            // Nothing here ran the step that records a finished video, yet a successful cover
            // leaves a matching ledger entry.
            const auto entry = model.matchingUploadRecord(folder.id, task.localPath, task.sizeBytes, task.localMtime);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->coverUploaded, true);
        }
    }
}

TEST_F(AfterUpload, ACentreAnswerWithoutTheAssetStartsAShortLookUp)
{
    const SyncTask task = delivered(u"ep05"_s, true);
    // The answer reports success but names no asset, so the task cannot be linked from it.
    f.server.script("POST", coverReplacePath,
                    peer::PeerReply::json(200, {{u"ok"_s, true}, {u"result"_s, u"queued"_s}}));
    AppModel& model = startWith({task});
    await(model.uploadPairedCoverDuringSync(task.id, nullptr, model.accessToken()));

    EXPECT_EQ(model.task(task.id)->coverStatus, CoverAssetStatus::success);
    EXPECT_EQ(message(task.id, u"cover_center_ok"_s), u"同步一并上传封面·中央：queued"_s);
    // Sent as part of the task's upload, the replacement request is in the task's log.
    EXPECT_TRUE(
        waitUntil([&] { return message(task.id, u"http_call"_s) == u"POST mac-sync/cover-replace（中央换封面）"_s; }));
    ASSERT_TRUE(waitUntil([&] { return codes(task.id, u"resolve"_s).contains(u"asset_still_pending"_s); }));
    // Four attempts with three pauses, against six with five after a video. The pauses follow the
    // same schedule.
    EXPECT_EQ(lookUps(), 4);
    EXPECT_EQ(sleeps(), (std::vector<double>{20, 32, 44}));
    // The milestone is a request of its own and may arrive later, so it is polled for. The text
    // names only the centre, as no node took part.
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonObject& m : f.plane->milestones()) {
            if (m.value(u"event").toString() == u"cover_ok")
                return m.value(u"message").toString() == u"中央(queued)";
        }
        return false;
    }));
}

TEST_F(AfterUpload, TheNotificationSaysHowTheCoverEnded)
{
    FakeNotificationServer notifications;
    // The fake must be reachable under its bus name before anything is posted, or the first
    // notification would be missed.
    ASSERT_TRUE(notifications.waitForName());
    f.notify.notificationService.clear();
    struct Case {
        const char* name;
        SyncTaskStatus status;
        bool cover;
        bool include;
        CoverAssetStatus coverStatus;
        std::optional<QString> coverError;
        std::optional<QString> body; // none: nothing is posted
    };
    // Nothing is posted while the video is unfinished or its cover is still pending or uploading.
    // Otherwise the file name comes first, and a second line is added when there is something to
    // say about the cover or an instant upload.
    const Case cases[] = {
        {"both", SyncTaskStatus::success, true, true, CoverAssetStatus::success, {}, u"both.mp4\n视频 + 封面"_s},
        {"coverFailed", SyncTaskStatus::success, true, true, CoverAssetStatus::failed, u"403"_s,
         u"coverFailed.mp4\n视频已完成，封面失败：403"_s},
        {"coverFailedSilently",
         SyncTaskStatus::success,
         true,
         true,
         CoverAssetStatus::failed,
         {},
         u"coverFailedSilently.mp4\n视频已完成，封面失败：未知错误"_s},
        {"coverOnItsWay", SyncTaskStatus::success, true, true, CoverAssetStatus::uploading, {}, std::nullopt},
        {"coverDue", SyncTaskStatus::skipped, true, true, CoverAssetStatus::pending, {}, std::nullopt},
        {"coverSkipped",
         SyncTaskStatus::success,
         true,
         false,
         CoverAssetStatus::skipped,
         {},
         u"coverSkipped.mp4\n视频（封面已跳过）"_s},
        {"instant", SyncTaskStatus::skipped, false, true, CoverAssetStatus::none, {}, u"instant.mp4\n秒传"_s},
        {"plain", SyncTaskStatus::success, false, true, CoverAssetStatus::none, {}, u"plain.mp4"_s},
        {"stillUploading", SyncTaskStatus::uploading, false, true, CoverAssetStatus::none, {}, std::nullopt},
    };
    // One model serves all the cases, so tasks and cases must stay in the same order: they are
    // read below by a common index.
    QList<SyncTask> tasks;
    for (const Case& c : cases) {
        SyncTask t = delivered(QString::fromUtf8(c.name), c.cover, c.status);
        t.includeCover = c.include;
        t.coverStatus = c.coverStatus;
        t.coverError = c.coverError;
        tasks.append(t);
    }
    AppModel& model = startWith(tasks);
    // A copy of the fixture's notification setup, with its settings store filled in, lets the test
    // post its markers without the model.
    AppNotify::Setup direct = f.notify;
    direct.defaults = &f.defaults();
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const qsizetype before = notifications.calls.size();
        model.notifyUploadFinishedIfNeeded(tasks[i].id);
        // A posted marker shows that everything posted before it has arrived.
        const QString marker = u"marker-"_s + QString::number(i);
        AppNotify::postUploadComplete(marker, std::nullopt, direct);
        ASSERT_TRUE(
            waitUntil([&] { return !notifications.calls.isEmpty() && notifications.calls.last().body == marker; }));
        // The marker itself is taken off: with 4 calls before and 6 after, the model posted one.
        const qsizetype posted = notifications.calls.size() - before - 1;
        if (cases[i].body) {
            ASSERT_EQ(posted, 1);
            // The marker was posted last, so the first new call is the model's.
            EXPECT_EQ(notifications.calls[before].body, *cases[i].body);
        } else {
            EXPECT_EQ(posted, 0);
        }
    }

    // In privacy mode the cover's error, which may name the user's files, is shown with them masked.
    model.defaults().setBoolean(AppNotify::privacyModeKey, true);
    const QString coverPath = *tasks[1].coverLocalPath;
    model.updateTask(tasks[1].id, [&](SyncTask& t) { t.coverError = u"无法读取“"_s + coverPath + u"”：权限不够"_s; });
    // The task was announced in the loop already and is posted again here.
    model.notifyUploadFinishedIfNeeded(tasks[1].id);
    ASSERT_TRUE(waitUntil([&] { return notifications.calls.last().body.contains(u"视频已完成"_s); }));
    const QString dots(8, QChar(0x2022));
    QString maskedDirs;
    // Builds one masked part for each directory. A path /a/b/c.jpg has three slashes, so the loop
    // runs twice; the last slash and the masked file name are added in the expected text, where
    // the extension stays readable.
    for (qsizetype i = 1; i < coverPath.count(u'/'); ++i)
        maskedDirs += u'/' + dots;
    EXPECT_EQ(notifications.calls.last().body,
              dots + u".mp4\n视频已完成，封面失败：无法读取“"_s + maskedDirs + u'/' + dots + u".jpg”：权限不够"_s);
}

TEST_F(AfterUpload, TheBadgeFollowsTheSpeedOfTheRunningTasks)
{
    SyncTask running = delivered(u"run"_s, false, SyncTaskStatus::uploading);
    AppModel& model = startWith({running});
    // 1536 bytes per second divided by 1024 gives 1.5K; the next value is 2.5 times 1024 squared.
    model.updateTask(running.id, [](SyncTask& t) { t.speedBps = 1536; });
    EXPECT_EQ(f.dockTile.badgeLabel(), u"1.5K/s"_s);
    model.updateTask(running.id, [](SyncTask& t) { t.speedBps = 2.5 * 1024 * 1024; });
    EXPECT_EQ(f.dockTile.badgeLabel(), u"2.5M/s"_s);
    // A change that leaves the speed alone must not write the badge again, though progress updates
    // keep coming.
    const int writes = f.dockTile.writeCount();
    model.updateTask(running.id, [](SyncTask& t) { t.receivedBytes += 1; });
    EXPECT_EQ(f.dockTile.writeCount(), writes);
    model.updateTask(running.id, [](SyncTask& t) { t.speedBps = 0; });
    // A running task without a speed still shows a sign of activity; the badge goes only when
    // nothing runs.
    EXPECT_EQ(f.dockTile.badgeLabel(), u"…"_s);
    model.pauseTask(running.id);
    EXPECT_EQ(f.dockTile.badgeLabel(), std::nullopt);
}

TEST_F(AfterUpload, AReplacedCoverOfAWaitingTaskIsBoundAndSentWithTheVideo)
{
    SyncTask task = delivered(u"ep10"_s, true, SyncTaskStatus::waiting);
    // Takes back what delivered() filled in, so that the task looks like one whose video has not
    // been hashed or sent.
    task.contentHash.reset();
    task.receivedBytes = 0;
    task.coverStatus = CoverAssetStatus::pending;
    // Lies outside the synced folder and differs from the paired image in name, type and size, so
    // the two cannot be mistaken for each other.
    const QString chosen = f.writeFile(u"Elsewhere/poster.png"_s, 5000, 77);
    AppModel& model = startWith({task});

    EXPECT_EQ(await(model.replaceCover(task.id, chosen)), std::nullopt);
    const SyncTask& bound = *model.task(task.id);
    EXPECT_EQ(bound.coverLocalPath, chosen);
    EXPECT_EQ(bound.coverFileName, u"poster.png"_s);
    EXPECT_EQ(bound.coverSizeBytes, 5000);
    EXPECT_TRUE(bound.coverChosenByUser);
    EXPECT_EQ(bound.coverStatus, CoverAssetStatus::pending);
    EXPECT_EQ(codes(task.id, u"cover"_s), (QStringList{u"cover_replace_pick"_s, u"cover_replace_queued"_s}));
    EXPECT_EQ(message(task.id, u"cover_replace_pick"_s), u"修改封面：已选 poster.png"_s);
    // The video is not there yet, so the centre has nothing to attach a cover to and is not asked.
    EXPECT_TRUE(f.server.requests("POST", coverReplacePath).isEmpty());

    // The upload sends the user's image, not the one beside the video.
    model.kickEngine();
    // Success of the task alone is not the end: the engine must have stopped as well before the
    // node's cover is examined.
    ASSERT_TRUE(waitUntil(
        [&] {
            const SyncTask* t = model.task(task.id);
            return t->status == SyncTaskStatus::success && !model.uploadEngine()->isRunning();
        },
        60000));
    const auto onNode = f.node->cover(*model.task(task.id)->contentHash);
    ASSERT_TRUE(onNode);
    QFile poster(chosen);
    ASSERT_TRUE(poster.open(QIODevice::ReadOnly));
    // The node keeps the image bytes and the file name as a pair; both must come from the chosen
    // file.
    EXPECT_EQ(onNode->first, poster.readAll());
    EXPECT_EQ(onNode->second, u"poster.png"_s);
}

TEST_F(AfterUpload, AReplacedCoverOfAPublishedVideoGoesOutAtOnce)
{
    // A skipped video counts as delivered, so its cover is sent at once and not queued.
    const SyncTask task = delivered(u"ep11"_s, true, SyncTaskStatus::skipped);
    f.plane->addAsset(*task.contentHash, replaceableAsset());
    const QString chosen = f.writeFile(u"Elsewhere/new.jpg"_s, 6000, 78);
    AppModel& model = startWith({task});

    EXPECT_EQ(await(model.replaceCover(task.id, chosen)), std::nullopt);
    const SyncTask& t = *model.task(task.id);
    EXPECT_EQ(t.coverStatus, CoverAssetStatus::success);
    // After the pick come the same codes as for a paired cover; only the message texts tell the
    // two apart.
    EXPECT_EQ(codes(task.id, u"cover"_s),
              (QStringList{u"cover_replace_pick"_s, u"cover_upload"_s, u"cover_node_ok"_s, u"cover_center_ok"_s,
                           u"cover_ok"_s}));
    EXPECT_EQ(message(task.id, u"cover_center_ok"_s), u"修改封面·中央：asset=A-7 · replaced"_s);
    // The centre's answer to the replacement carries the asset, so the task is linked without a
    // look-up. The summary marks that the cover goes out again.
    EXPECT_EQ(t.assetId, 7);
    EXPECT_EQ(t.distributeSummary, u"douyin · qq(封面重推)"_s);
    const auto central = f.plane->coverUploads();
    ASSERT_EQ(central.size(), 1);
    EXPECT_EQ(central.first().fileName, u"new.jpg"_s);
    EXPECT_EQ(f.node->cover(*task.contentHash)->second, u"new.jpg"_s);
    // The ledger follows the user's choice too, not the image beside the video.
    EXPECT_EQ(model.uploadRecords().first().coverLocalPath, chosen);
    // The replacement has a milestone event of its own, whose text names both sides that took the
    // image.
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonObject& m : f.plane->milestones()) {
            if (m.value(u"event").toString() == u"cover_replace")
                return m.value(u"message").toString() == u"节点+中央(replaced)";
        }
        return false;
    }));
}

TEST_F(AfterUpload, WithoutTheNodeAReplacedCoverGoesToTheCentreAlone)
{
    const SyncTask accepted = delivered(u"ep12"_s, false);
    const SyncTask refused = delivered(u"ep13"_s, false);
    f.plane->addAsset(*accepted.contentHash, replaceableAsset());
    // Without a ticket there is no node connection, so both replacements below have to do without
    // the node.
    f.server.script("POST", "/v1/mac-sync/upload-ticket",
                    peer::PeerReply::json(503, {{u"ok"_s, false}, {u"message"_s, u"节点离线"_s}}), -1);
    const QString chosen = f.writeFile(u"Elsewhere/c.jpg"_s, 1000, 79);
    AppModel& model = startWith({accepted, refused});

    EXPECT_EQ(await(model.replaceCover(accepted.id, chosen)), std::nullopt);
    EXPECT_EQ(model.task(accepted.id)->coverStatus, CoverAssetStatus::success);
    const QStringList acceptedCodes = codes(accepted.id, u"cover"_s);
    ASSERT_GE(acceptedCodes.size(), 2);
    // Only the first two codes are compared: the pick, then the note that the node is left out.
    // The centre's part is judged by the status above.
    EXPECT_EQ(acceptedCodes.mid(0, 2), (QStringList{u"cover_replace_pick"_s, u"cover_node_skip"_s}));
    // The reason of the refusal follows the colon, so only the fixed beginning is compared.
    EXPECT_TRUE(message(accepted.id, u"cover_node_skip"_s).startsWith(u"节点直连暂不可用，改走中央换封面："_s));
    EXPECT_FALSE(f.node->cover(*accepted.contentHash));

    // The centre does not know this hash, and with the node gone no side is left. The reason is
    // both returned and kept on the task.
    EXPECT_EQ(await(model.replaceCover(refused.id, chosen)), u"素材不存在"_s);
    EXPECT_EQ(model.task(refused.id)->coverStatus, CoverAssetStatus::failed);
    EXPECT_EQ(model.task(refused.id)->coverError, u"素材不存在"_s);
}

TEST_F(AfterUpload, ACoverChosenWhileThePairedOneIsOnItsWayIsTheOneKept)
{
    const SyncTask task = delivered(u"ep15"_s, true);
    f.plane->addAsset(*task.contentHash, replaceableAsset());
    // The node takes its time over the paired image.
    f.server.script("PUT", "/v1/mac-inbox/materials/" + task.contentHash->toLatin1() + "/cover",
                    peer::PeerReply::json(200, {{u"ok"_s, true}}).withDelay(std::chrono::milliseconds(800)));
    const QString chosen = f.writeFile(u"Elsewhere/chosen.png"_s, 2500, 82);
    AppModel& model = startWith({task});

    // A QCoro task starts running when it is called, so the paired upload is already under way
    // when the replacement begins. It is kept here and awaited afterwards.
    QCoro::Task<> paired = model.uploadPairedCoverDuringSync(task.id, nodeClient(), model.accessToken());
    EXPECT_EQ(await(model.replaceCover(task.id, chosen)), std::nullopt);
    // Both must have finished before the checks, or a late paired upload could still change the
    // outcome.
    await(std::move(paired));

    QFile image(chosen);
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    const QByteArray bytes = image.readAll();
    const auto central = f.plane->coverUploads();
    // Both images reach the centre, and the order matters: the chosen one must be the last.
    ASSERT_EQ(central.size(), 2);
    EXPECT_EQ(central.last().fileName, u"chosen.png"_s);
    EXPECT_EQ(central.last().bytes, bytes);
    // The node must end with the chosen image as well, although its answer to the paired one was
    // slow.
    EXPECT_EQ(f.node->cover(*task.contentHash)->first, bytes);
    EXPECT_EQ(model.task(task.id)->coverStatus, CoverAssetStatus::success);
    EXPECT_EQ(model.task(task.id)->coverLocalPath, chosen);
}

TEST_F(AfterUpload, AReplacementThatCannotStartSaysWhy)
{
    const SyncTask task = delivered(u"ep14"_s, false);
    const QString chosen = f.writeFile(u"Elsewhere/d.jpg"_s, 1000, 80);
    QFile locked(f.writeFile(u"Elsewhere/locked.jpg"_s, 1000, 81));
    // Leaves only the write permission, so that the file exists but cannot be opened for reading.
    locked.setPermissions(QFileDevice::WriteOwner);
    {
        AppModel& model = startWith({task});
        EXPECT_EQ(await(model.replaceCover(task.id, f.dir.filePath(u"Elsewhere/missing.jpg"_s))),
                  u"无法读取所选图片"_s);
        // A directory exists and may be readable, but it is no image.
        EXPECT_EQ(await(model.replaceCover(task.id, f.dir.filePath(u"Elsewhere"_s))), u"无法读取所选图片"_s);
        if (!QFileInfo(locked.fileName()).isReadable()) { // root reads every file
            EXPECT_EQ(await(model.replaceCover(task.id, locked.fileName())), u"无法读取所选图片"_s);
        }
        EXPECT_EQ(await(model.replaceCover(QUuid::createUuid(), chosen)), u"任务不存在"_s);
        // Refused choices leave no trace: neither a cover path nor a log line.
        EXPECT_FALSE(model.task(task.id)->coverLocalPath);
        EXPECT_TRUE(model.task(task.id)->logs.isEmpty());
    }
    f.credentials.items.clear();
    AppModel& signedOut = f.makeModel();
    EXPECT_EQ(await(signedOut.replaceCover(task.id, chosen)), u"未登录或上传引擎未就绪"_s);
    // This failure comes later than those above: the image is readable, so it is bound to the task
    // before the missing login stops the upload.
    EXPECT_EQ(signedOut.task(task.id)->coverLocalPath, chosen);
    EXPECT_EQ(signedOut.task(task.id)->coverStatus, CoverAssetStatus::failed);
}

TEST_F(AfterUpload, TheCoverIsReadWhileTheWindowGoesOn)
{
    const SyncTask task = delivered(u"ep13"_s, true);
    AppModel& model = startWith({task});
    // The cover now lies behind a pipe whose writer gives the image only once the GUI thread's
    // timer has fired after the reader opened it (or after a minute, so a blocked window fails
    // the test rather than hanging it).
    const QByteArray cover = QFile::encodeName(*task.coverLocalPath);
    // The pipe takes the place of the image under the same path, so the task needs no change. The
    // content written below has the 3000 bytes the task has recorded.
    ASSERT_TRUE(QFile::remove(*task.coverLocalPath));
    ASSERT_EQ(::mkfifo(cover.constData(), 0600), 0);
    const QByteArray image(3000, 'c');
    // Raised by the timer in the test's thread and read by the writer, hence atomic, as are the
    // two flags below.
    std::atomic<int> ticks{0};
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(1);
    std::atomic<bool> opened{false};
    std::atomic<bool> wentOn{false};
    std::thread writer([&] {
        // Returns once the reader has opened the pipe.
        const int fd = ::open(cover.constData(), O_WRONLY);
        opened = true;
        // Counting starts only now, so ticks from before the opening prove nothing: with 5 on the
        // counter, the writer waits for 8. A read that blocked the event loop would hold the
        // counter still until the limit.
        const int from = ticks.load();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ticks.load() < from + 3 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        wentOn = ticks.load() >= from + 3;
        // 3000 bytes fit into an empty Linux pipe, so a single write takes the whole image.
        EXPECT_EQ(::write(fd, image.constData(), size_t(image.size())), image.size());
        ::close(fd);
    });

    // Awaiting keeps the event loop running, which is what lets the timer fire while the cover is
    // being read.
    await(model.uploadPairedCoverDuringSync(task.id, nodeClient(), model.accessToken()));
    // Should the pipe never have been opened, a reader lets the writer end.
    const int reader = opened ? -1 : ::open(cover.constData(), O_RDONLY | O_NONBLOCK);
    // The substitute reader stays open until the writer has ended, because writing to a pipe
    // without a reader raises SIGPIPE. The join also comes before the result is read and the
    // locals go.
    writer.join();
    if (reader >= 0)
        ::close(reader);
    EXPECT_TRUE(wentOn);
    EXPECT_EQ(model.task(task.id)->coverStatus, CoverAssetStatus::success);
    const auto onNode = f.node->cover(*task.contentHash);
    ASSERT_TRUE(onNode);
    // The bytes that came through the pipe must arrive complete, not just without an error.
    EXPECT_EQ(onNode->first, image);
}

} // namespace
} // namespace quillmer::test
