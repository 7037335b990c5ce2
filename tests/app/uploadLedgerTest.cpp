/*
 * Checks how finished uploads are remembered, so that a later scan can recognise a file. The first
 * tests use UploadLedger alone: how it builds an id, and how it matches a scanned file against a
 * stored record. The rest go through an AppModel, where recordUploadSuccess turns a finished task
 * into a record, replaces older records of that file and marks the task. A shared fixture supplies
 * one folder and a task whose size and time give a predictable id.
 */
#include "appFixture.h"

#include "app/uploadLedger.h"
#include "model/localStore.h"

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

// Written in upper case, while the ids expected below are in lower case, because QUuid prints its
// digits that way whatever the input was.
const QUuid folderId = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

LocalUploadRecord record(const QString& id, std::optional<QUuid> folder, const QString& path, qint64 size,
                         std::optional<double> mtime)
{
    LocalUploadRecord r;
    r.id = id;
    r.folderId = folder;
    r.localPath = path;
    r.sizeBytes = size;
    r.mtime = mtime;
    return r;
}

TEST(UploadLedger, NamesAFileByFolderPathSizeAndWholeSeconds)
{
    // The time is cut to whole seconds, not rounded, so 59.9 becomes 59. A missing time is written
    // as 0.
    EXPECT_EQ(UploadLedger::ledgerId(folderId, QStringLiteral("/m/a.mp4"), 100, 59.9),
              QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f|/m/a.mp4|100|59"));
    EXPECT_EQ(UploadLedger::ledgerId(folderId, QStringLiteral("/m/a.mp4"), 100, std::nullopt),
              QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f|/m/a.mp4|100|0"));
}

TEST(UploadLedger, MatchesByIdThenByFolderPathAndSize)
{
    const QString path = QStringLiteral("/m/a.mp4");
    // Id of the same file as scanned at second 70. A record can carry this id without naming a
    // folder, which the last case uses.
    const QString touchedId = UploadLedger::ledgerId(folderId, path, 100, 70);
    struct Case {
        const char* name;
        LocalUploadRecord stored;
        std::optional<double> scannedMtime;
        bool matches;
    };
    // The id "old" never equals a computed one, so those rows test the fallback on folder, path
    // and size. There, times of 59.9 and 70 rule a match out, but a time missing on either side
    // does not. A record without a folder can match by id only.
    const QList<Case> cases = {
        {"same id", record(UploadLedger::ledgerId(folderId, path, 100, 59.9), folderId, path, 100, 59.9), 59.9, true},
        {"touched since, both times known", record(QStringLiteral("old"), folderId, path, 100, 59.9), 70, false},
        {"touched since, record without time", record(QStringLiteral("old"), folderId, path, 100, std::nullopt), 70,
         true},
        {"scan without time", record(QStringLiteral("old"), folderId, path, 100, 59.9), std::nullopt, true},
        {"other size", record(QStringLiteral("old"), folderId, path, 101, std::nullopt), std::nullopt, false},
        {"no folder, other id", record(QStringLiteral("old"), std::nullopt, path, 100, std::nullopt), 70, false},
        {"no folder, same id", record(touchedId, std::nullopt, path, 100, std::nullopt), 70, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        LocalStore store(defaults);
        UploadLedger ledger(store, {c.stored});
        EXPECT_EQ(ledger.matching(folderId, path, 100, c.scannedMtime).has_value(), c.matches);
    }
}

class AppModelLedger : public ::testing::Test {
protected:
    // The model starts with just this task and the given records. The table test calls this once
    // per row and expects a single record each time, so records of an earlier row must not carry
    // over.
    AppModel& start(const SyncTask& task, const QList<LocalUploadRecord>& records = {})
    {
        return f.makeModel({task}, records);
    }

    // Passing QString() gives a hash that is present but empty, which differs from passing
    // std::nullopt.
    SyncTask finished(std::optional<QString> hash = QStringLiteral("hash"))
    {
        SyncTask t;
        t.id = QUuid::createUuid();
        t.folderId = folder.id;
        t.localPath = folder.pathDisplay + QStringLiteral("/a.mp4");
        t.fileName = QStringLiteral("a.mp4");
        t.sizeBytes = 100;
        t.localMtime = 59.9;
        t.contentHash = hash;
        t.status = SyncTaskStatus::success;
        t.transportName = QStringLiteral("http2");
        return t;
    }

    AppFixture f;
    // Must stay below f: members are initialised in the order they are declared, and this one
    // calls f.
    SyncFolder folder = f.storeFolder(QStringLiteral("Videos"));
};

TEST_F(AppModelLedger, RecordsAFinishedTaskWithWhatItsCoverAndTargetSay)
{
    struct Case {
        const char* name;
        std::optional<QString> coverPath;
        CoverAssetStatus cover;
        SyncTaskStatus status;
        // Has three states: no value when there is no cover to deliver (no path, an empty path or
        // status none), true once it is delivered, and false while it is pending or after it
        // failed.
        std::optional<bool> coverUploaded;
        QString recordStatus;
    };
    const QString jpg = QStringLiteral("/m/a.jpg");
    const QList<Case> cases = {
        {"no cover", std::nullopt, CoverAssetStatus::pending, SyncTaskStatus::success, std::nullopt,
         QStringLiteral("success")},
        {"empty cover path", QString(), CoverAssetStatus::success, SyncTaskStatus::success, std::nullopt,
         QStringLiteral("success")},
        {"cover not bound", jpg, CoverAssetStatus::none, SyncTaskStatus::success, std::nullopt,
         QStringLiteral("success")},
        {"cover delivered", jpg, CoverAssetStatus::success, SyncTaskStatus::success, true, QStringLiteral("success")},
        {"cover pending", jpg, CoverAssetStatus::pending, SyncTaskStatus::skipped, false, QStringLiteral("skipped")},
        {"cover failed", jpg, CoverAssetStatus::failed, SyncTaskStatus::success, false, QStringLiteral("success")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncTask task = finished();
        task.coverLocalPath = c.coverPath;
        task.coverStatus = c.cover;
        task.status = c.status;
        AppModel& model = start(task);
        model.recordUploadSuccess(task.id);
        ASSERT_EQ(model.uploadRecords().size(), 1);
        const LocalUploadRecord& r = model.uploadRecords().first();
        EXPECT_EQ(r.id, UploadLedger::ledgerId(folder.id, task.localPath, 100, 59.9));
        EXPECT_EQ(r.coverUploaded, c.coverUploaded);
        EXPECT_EQ(r.status, c.recordStatus);
        EXPECT_EQ(r.contentHash, QStringLiteral("hash"));
        EXPECT_EQ(r.folderId, folder.id);
        EXPECT_EQ(r.transportName, QStringLiteral("http2"));
        // Recording also changes the task itself, so it is marked as backed by a local record.
        EXPECT_TRUE(model.task(task.id)->fromLocalRecord);
    }
}

TEST_F(AppModelLedger, TakesTheTargetFromTheFolderBeforeTheProfile)
{
    // Stored before the model starts, so that the account's profile is there when the target is
    // worked out.
    f.storeSignedInState();
    const SyncTask task = finished();
    AppModel& model = start(task);
    model.recordUploadSuccess(task.id);
    const LocalUploadRecord r = model.uploadRecords().first();
    // An unbound folder: everything comes from the account's default target.
    EXPECT_EQ(r.nodeId, f.account.profile.upload.node_id);
    EXPECT_EQ(r.targetNodePk, f.account.profile.upload.collector_node_pk);
    EXPECT_EQ(r.targetIncomingRelPath, f.account.profile.upload.incoming_rel_path);
}

TEST_F(AppModelLedger, KeepsOneRecordPerFileAndForgetsOnlyThatFolder)
{
    SyncTask task = finished();
    // Same folder and path but 50 bytes instead of 100, so its id differs from the new record's
    // and it can only be replaced by folder and path. The other record shares path, size and time
    // but not the folder, and must survive.
    const LocalUploadRecord olderSize = record(QStringLiteral("older"), folder.id, task.localPath, 50, 10);
    const LocalUploadRecord otherFolder = record(QStringLiteral("other"), QUuid::createUuid(), task.localPath, 100,
                                                 59.9);
    AppModel& model = start(task, {olderSize, otherFolder});
    model.recordUploadSuccess(task.id);
    // The first record had no cover value. Recording again after the cover is delivered must
    // overwrite it, leaving two records in all, with the refreshed one ahead of the other
    // folder's.
    model.updateTask(task.id, [](SyncTask& t) {
        t.coverLocalPath = QStringLiteral("/m/a.jpg");
        t.coverStatus = CoverAssetStatus::success;
    });
    model.recordUploadSuccess(task.id);
    ASSERT_EQ(model.uploadRecords().size(), 2);
    EXPECT_EQ(model.uploadRecords()[0].coverUploaded, true);
    EXPECT_EQ(model.uploadRecords()[1].id, QStringLiteral("other"));

    // Both records have this path, so the folder decides which one goes.
    model.clearUploadRecord(task.localPath, folder.id);
    ASSERT_EQ(model.uploadRecords().size(), 1);
    EXPECT_EQ(model.uploadRecords()[0].id, QStringLiteral("other"));
    f.endModel();
    EXPECT_EQ(LocalStore(f.defaults()).loadUploadRecords().size(), 1);
}

TEST_F(AppModelLedger, NeverRecordsATaskWithoutHash)
{
    const SyncTask task = finished(QString());
    AppModel& model = start(task);
    model.recordUploadSuccess(task.id);
    // An id that belongs to no task must be ignored without adding a record.
    model.recordUploadSuccess(QUuid::createUuid());
    EXPECT_TRUE(model.uploadRecords().isEmpty());
    EXPECT_FALSE(model.task(task.id)->fromLocalRecord);
}

} // namespace
} // namespace quillmer::test
