/*
 * Checks that a task survives storage: JSON is decoded to a SyncTask, its members are compared,
 * and the task is encoded again. Input comes from minimalWith or kFullTask and goes through
 * decode, whose clock stands still at kNow. Later tests change a task in memory and send it
 * through written JSON text, because whatever a task holds, its stored form has to load again. The
 * last test starts from an upload record instead and checks which facts come from the record and
 * which from the arguments.
 */
#include "model/syncTask.h"

#include "fakes.h"
#include "jsonFixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillmer;
using quillmer::test::object;

namespace {

// A missing or null updatedAt takes the clock's time, so tests can expect exactly this instant.
const QDateTime kNow(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

SyncTask decode(const char* json)
{
    return SyncTask::decode(json::Reader(object(json)), test::FixedClock(kNow));
}

// The six members every stored task has.
QByteArray minimalWith(const char* extra)
{
    // The literal stops before the closing brace, so extra must be empty or start with a comma. A
    // key repeated in extra comes after the good one, and the failing cases count on the later
    // value being read: "status": null has to hide "waiting".
    return QByteArray(R"({"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
        "folderId": "0F8FAD5B-D9CB-469F-A165-70867728950E", "localPath": "/v/a.mp4",
        "fileName": "a.mp4", "sizeBytes": 1048576, "status": "waiting")")
        + extra + "}";
}

// All forty-one members, with values that are easy to tell apart.
const char* const kFullTask = R"({
  "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "folderId": "0F8FAD5B-D9CB-469F-A165-70867728950E",
  "localPath": "/v/第1集.mp4", "fileName": "第1集.mp4", "sizeBytes": 9007199254740993,
  "contentHash": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
  "status": "finalizing", "receivedBytes": 4096, "speedBps": 1536.5, "error": "timeout",
  "paused": true, "force": true, "updatedAt": 736257600.125, "sessionId": "s-1",
  "transportName": "quic", "serverStage": "transcode", "chunkSize": 8388608, "confirmedChunks": 3,
  "logs": [{"id": "11111111-2222-3333-4444-555555555555", "ts": 736257600, "source": "client",
            "code": "start", "message": "开始"}],
  "coverLocalPath": "/v/第1集.jpg", "coverFileName": "第1集.jpg", "coverSizeBytes": 2048,
  "coverLocalMtime": 1714564800.75, "coverStatus": "failed", "coverError": "403",
  "coverChosenByUser": true, "localMtime": 1714564799.5, "fromLocalRecord": true, "includeVideo": false, "includeCover": false,
  "assetId": 77, "assetNo": "A-77", "publishStatus": "published", "kind": 2, "seriesId": 5,
  "seriesNo": "S-5", "seriesTitle": "剧名", "episodeNo": 1, "distributeConsumers": ["douyin", "qq"],
  "distributeSummary": "2 个渠道", "resolvedAt": 736257700
})";

} // namespace

TEST(SyncTask, FullTaskDecodesEveryMemberAndEncodesBackToTheSameObject)
{
    const SyncTask t = decode(kFullTask);

    EXPECT_EQ(t.id.toString(QUuid::WithoutBraces), QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    // This is 2^53 + 1, which a double would round to 9007199254740992, so the size has to stay an
    // integer both ways.
    EXPECT_EQ(t.sizeBytes, 9007199254740993LL);
    EXPECT_EQ(t.status, SyncTaskStatus::finalizing);
    EXPECT_EQ(t.speedBps, 1536.5);
    // Stored dates count seconds from 2001-01-01 UTC, which is 978307200 in Unix time:
    // 736257600.125 + 978307200 = 1714564800.125, or kNow plus 125 ms.
    EXPECT_EQ(t.updatedAt, QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0, 125), Qt::UTC));
    ASSERT_EQ(t.logs.size(), 1);
    EXPECT_EQ(t.logs[0].message, QStringLiteral("开始"));
    EXPECT_EQ(t.coverStatus, CoverAssetStatus::failed);
    EXPECT_TRUE(t.coverChosenByUser);
    // File times stay plain doubles without the shift to 2001: read as Unix seconds, this is half
    // a second before kNow.
    EXPECT_EQ(t.localMtime, 1714564799.5);
    EXPECT_FALSE(t.includeVideo);
    EXPECT_EQ(t.distributeConsumers, (QList<QString>{"douyin", "qq"}));
    // The comparison ignores key order but catches a member lost, added or changed, so it also
    // covers those not checked above. It needs ids written in upper case, unlike QUuid's own
    // lower-case text.
    EXPECT_EQ(t.encode(), object(kFullTask));
}

TEST(SyncTask, SixRequiredMembersDecodeWithDefaultsAndEncodeNineteenKeys)
{
    // constData points into a temporary that lives until the end of this statement, so decode has
    // to be called within it.
    const SyncTask t = decode(minimalWith("").constData());

    EXPECT_EQ(t.receivedBytes, 0);
    EXPECT_EQ(t.speedBps, 0.0);
    EXPECT_FALSE(t.paused || t.force || t.fromLocalRecord || t.coverChosenByUser);
    EXPECT_TRUE(t.includeVideo && t.includeCover);
    EXPECT_EQ(t.coverStatus, CoverAssetStatus::none);
    EXPECT_TRUE(t.logs.isEmpty());
    EXPECT_EQ(t.updatedAt, kNow);
    EXPECT_FALSE(t.contentHash || t.chunkSize || t.localMtime || t.resolvedAt);

    const QJsonObject encoded = t.encode();
    // keys() returns the names sorted, hence the alphabetical list. The six required members and
    // thirteen with defaults are written; unset optionals such as contentHash are left out, not
    // written as null.
    EXPECT_EQ(encoded.keys(),
              (QStringList{"confirmedChunks", "coverChosenByUser", "coverSizeBytes", "coverStatus", "fileName",
                           "folderId", "force", "fromLocalRecord", "id", "includeCover", "includeVideo", "localPath",
                           "logs", "paused", "receivedBytes", "sizeBytes", "speedBps", "status", "updatedAt"}));
    EXPECT_EQ(encoded.value(u"logs"), QJsonArray());
    EXPECT_EQ(encoded.value(u"folderId"), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    test::expectRoundTrip(t);
}

TEST(SyncTask, NullMeansAbsentSoDefaultsApply)
{
    const SyncTask t = decode(minimalWith(R"(, "includeVideo": null, "includeCover": false,
        "paused": null, "coverStatus": null, "logs": null, "speedBps": 3, "updatedAt": null)")
                                  .constData());
    // Null falls back to the default, true, while the stored false of includeCover is kept.
    EXPECT_TRUE(t.includeVideo);
    EXPECT_FALSE(t.includeCover);
    EXPECT_FALSE(t.paused);
    EXPECT_EQ(t.coverStatus, CoverAssetStatus::none);
    EXPECT_EQ(t.speedBps, 3.0);
    EXPECT_EQ(t.updatedAt, kNow);
}

// Values fail by type, form or spelling: 0 is no bool, 1.5 no byte count, and "Finalizing" differs
// from the known name in case. A required member such as status fails on null too, where
// coverStatus would take its default.
TEST(SyncTask, BadMembersFailTheTaskNamingTheMember)
{
    struct Case {
        const char* extra;
        const char* path;
    } cases[] = {
        {R"(, "status": "Finalizing")", "status"},
        {R"(, "status": null)", "status"},
        {R"(, "sizeBytes": "1")", "sizeBytes"},
        {R"(, "sizeBytes": 1.5)", "sizeBytes"},
        {R"(, "receivedBytes": "1")", "receivedBytes"},
        {R"(, "speedBps": "fast")", "speedBps"},
        {R"(, "paused": 0)", "paused"},
        {R"(, "coverStatus": "done")", "coverStatus"},
        {R"(, "id": "not-a-uuid")", "id"},
        {R"(, "folderId": 7)", "folderId"},
        {R"(, "localMtime": "yesterday")", "localMtime"},
        {R"(, "updatedAt": "2024-05-01")", "updatedAt"},
        {R"(, "distributeConsumers": "douyin")", "distributeConsumers"},
        {R"(, "logs": [{"ts": 1, "source": "node", "code": "c", "message": "m"}])", "logs[0].source"},
    };
    for (const Case& c : cases) {
        const QByteArray json = minimalWith(c.extra);
        // A bad log line fails the whole task, and its index is part of the path, as in
        // logs[0].source.
        EXPECT_EQ(test::failurePath<SyncTask>(json.constData()), QString::fromUtf8(c.path)) << c.extra;
    }
}

TEST(SyncTask, NonFiniteSpeedAndTimesStillEncodeToALoadableTask)
{
    SyncTask t = decode(minimalWith("").constData());
    t.status = SyncTaskStatus::uploading;
    t.speedBps = std::numeric_limits<double>::infinity();
    t.localMtime = std::numeric_limits<double>::quiet_NaN();
    t.coverLocalMtime = -std::numeric_limits<double>::infinity();

    // The trip through text matters: a QJsonObject can hold infinity or NaN in memory, but JSON
    // text has no number for them.
    const QByteArray stored = json::writeCompact(t.encode());
    const SyncTask loaded = json::decodeDocument<SyncTask>(stored);
    EXPECT_EQ(loaded.speedBps, 0.0);
    EXPECT_FALSE(loaded.localMtime);
    EXPECT_FALSE(loaded.coverLocalMtime);
}

TEST(SyncTask, DatesFarOutStillLoadSoTheStoredListSurvives)
{
    // A node that reports its event times in microseconds gives a log line a date about 54 million
    // years out; whatever date the task holds, what it writes must load again.
    SyncTask t = decode(minimalWith("").constData());
    TaskLogEntry entry;
    entry.id = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    // About 1.7e18 ms, still below the 9.2e18 limit of a signed 64-bit count, so the date is valid
    // in memory.
    entry.ts = QDateTime::fromSecsSinceEpoch(1714564800LL * 1000000, Qt::UTC);
    entry.code = QStringLiteral("stage");
    entry.message = QStringLiteral("m");
    ASSERT_TRUE(entry.ts.isValid());
    t.logs = {entry};

    const SyncTask loaded = json::decodeDocument<SyncTask>(json::writeCompact(t.encode()));
    ASSERT_EQ(loaded.logs.size(), 1);
    EXPECT_TRUE(loaded.logs[0].ts.isValid());
    // Only "later than kNow" is asked, as the date may come back pulled in to the farthest one
    // that can be read.
    EXPECT_GT(loaded.logs[0].ts, kNow);

    // Past the farthest date there is, a number reads as that date, on either side.
    const SyncTask far = decode(minimalWith(R"(, "updatedAt": 1e300, "resolvedAt": -1e300)").constData());
    // The two sides agree because 1e14 seconds, over three million years, is already past that
    // limit.
    EXPECT_EQ(far.updatedAt, decode(minimalWith(R"(, "updatedAt": 1e14)").constData()).updatedAt);
    EXPECT_EQ(far.resolvedAt, decode(minimalWith(R"(, "resolvedAt": -1e14)").constData()).resolvedAt);
}

TEST(SyncTask, TaskRebuiltFromTheLedgerIsAtRestWithTheRecordsFacts)
{
    // The path, name and size here differ from the arguments passed below, so a mix-up of the two
    // shows.
    LocalUploadRecord record = test::decoded<LocalUploadRecord>(R"({"id": "k", "contentHash": "ab12",
        "localPath": "/old/a.mp4", "fileName": "old.mp4", "sizeBytes": 5, "coverSizeBytes": 9,
        "coverUploaded": true, "status": "skipped", "uploadedAt": 736257600, "transportName": "sftp",
        "assetId": 77, "seriesTitle": "剧", "distributeConsumers": ["qq"], "resolvedAt": 736257700})");
    const QUuid id = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    const QUuid folder = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));

    const SyncTask t = SyncTask::fromUploadRecord(record, id, folder, QStringLiteral("/v/a.mp4"),
                                                  QStringLiteral("a.mp4"), 1000, 1714564799.5);
    EXPECT_EQ(t.status, SyncTaskStatus::skipped);
    // The task counts as fully received: this is the size passed in, not the record's 5.
    EXPECT_EQ(t.receivedBytes, 1000);
    EXPECT_EQ(t.contentHash, QStringLiteral("ab12"));
    EXPECT_EQ(t.updatedAt, record.uploadedAt);
    EXPECT_EQ(t.assetId, 77);
    EXPECT_EQ(t.distributeConsumers, QList<QString>{"qq"});
    EXPECT_EQ(t.resolvedAt, record.resolvedAt);
    EXPECT_EQ(t.localMtime, 1714564799.5);
    EXPECT_TRUE(t.fromLocalRecord && t.includeVideo && t.includeCover);
    // The record's uploaded cover is not carried over as a cover status, though includeCover is
    // still true.
    EXPECT_EQ(t.coverStatus, CoverAssetStatus::none);
    EXPECT_FALSE(t.coverLocalPath || t.sessionId || t.error);

    for (const char* status : {"success", "Skipped", "failed"}) {
        record.status = QString::fromUtf8(status);
        // Of the texts tried, just the exact "skipped" keeps its own status; "Skipped" and even
        // "failed" give success.
        EXPECT_EQ(SyncTask::fromUploadRecord(record, id, folder, {}, {}, 0, {}).status, SyncTaskStatus::success)
            << status;
    }
}
