/*
 * Checks how an app model treats its sync folders (binding one to a new target, removing it,
 * summing up its health, resolving its path) and how a folder's binding changes the upload target
 * of a profile. The fixture writes tasks, upload records and one folder to the local store and
 * only then makes the model, so the state arrives by loading, as at a start of the app. The tests
 * then change or query the model and read the result from it, or from the store once the model has
 * ended. The profile test needs no model and works on plain values.
 */
#include "appFixture.h"

#include "app/effectiveProfile.h"
#include "model/localStore.h"
#include "platform/bookmark.h"

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

// The node id follows from the number, so 7 gives "node-7", while the name is the same for every
// node. A missing path or category stays distinct from an empty one, which the binding cases rely
// on.
SyncTargetInfo target(qint64 node, std::optional<QString> path, std::optional<QString> category)
{
    SyncTargetInfo t;
    t.collector_node_pk = node;
    t.node_id = QStringLiteral("node-%1").arg(node);
    t.name = QStringLiteral("节点");
    t.incoming_rel_path = path;
    t.category = category;
    return t;
}

class AppModelFolders : public ::testing::Test {
protected:
    // Ends the earlier model before the store is rewritten, so a test may call this in a loop and
    // each round begins from exactly the lists given. A reference from an earlier round must not
    // be used after the next call.
    AppModel& start(const QList<SyncTask>& tasks, const QList<LocalUploadRecord>& records = {},
                    const std::optional<SyncTargetInfo>& boundTo = std::nullopt)
    {
        f.endModel();
        {
            LocalStore store(f.defaults());
            store.saveTasks(tasks);
            store.saveUploadRecords(records);
            // The binding goes on a copy: the fixture's own folder stays unbound for the next
            // round.
            SyncFolder stored = folder;
            if (boundTo) {
                stored.targetNodePk = boundTo->collector_node_pk;
                stored.targetIncomingRelPath = boundTo->incoming_rel_path;
                stored.targetCategory = boundTo->category;
            }
            store.saveFolders({stored});
        }
        return f.makeModel();
    }

    // A null `in` stands for the fixture's folder. Another id changes the folder id alone, while
    // the path still lies under this folder, so a model that picked tasks by path instead of id
    // would fail the tests.
    SyncTask task(SyncTaskStatus status, bool withCover = false, const QUuid& in = {})
    {
        SyncTask t;
        t.id = QUuid::createUuid();
        t.folderId = in.isNull() ? folder.id : in;
        t.localPath = folder.pathDisplay + QStringLiteral("/") + t.id.toString(QUuid::WithoutBraces)
            + QStringLiteral(".mp4");
        t.fileName = QStringLiteral("v.mp4");
        t.status = status;
        // Leftovers of a transfer, set so that a reset has something to clear.
        t.contentHash = QStringLiteral("hash");
        t.receivedBytes = 10;
        t.sessionId = QStringLiteral("s");
        // A fixed time long past: a step that stamped the task with the present would show.
        t.updatedAt = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        if (withCover) {
            t.coverLocalPath = folder.pathDisplay + QStringLiteral("/v.jpg");
            t.coverStatus = CoverAssetStatus::success;
        }
        return t;
    }

    LocalUploadRecord record(const QUuid& in)
    {
        LocalUploadRecord r;
        r.id = QUuid::createUuid().toString();
        r.folderId = in;
        r.localPath = folder.pathDisplay + QStringLiteral("/x.mp4");
        return r;
    }

    AppFixture f;
    // Initialised from `f`, so it has to be declared after it.
    SyncFolder folder = f.storeFolder(QStringLiteral("Videos"));
};

// A binding counts as changed when node, path or category differ once missing and empty are taken
// as equal and the category is trimmed. The path is compared as written, so "in" and "in/" are two
// targets.
TEST_F(AppModelFolders, ANewTargetSendsFinishedTasksAgainAndForgetsTheLedger)
{
    struct Case {
        const char* name;
        std::optional<SyncTargetInfo> before; // none: never bound
        SyncTargetInfo after;
        bool changed;
    };
    const QList<Case> cases = {
        {"first binding", std::nullopt, target(7, QStringLiteral("in"), QStringLiteral("短剧")), true},
        {"same, category padded", target(7, QStringLiteral("in"), QStringLiteral("短剧")),
         target(7, QStringLiteral("in"), QStringLiteral("  短剧\n")), false},
        {"no path and empty path", target(7, std::nullopt, std::nullopt), target(7, QString(), QString()), false},
        {"trailing slash", target(7, QStringLiteral("in"), std::nullopt),
         target(7, QStringLiteral("in/"), std::nullopt), true},
        {"other node", target(7, QStringLiteral("in"), std::nullopt), target(8, QStringLiteral("in"), std::nullopt),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four tasks for four fates: the finished one goes back to waiting, the failed one stays
        // failed, the restored one loses only its mark, and the one of another folder is left
        // alone.
        const SyncTask done = task(SyncTaskStatus::success, true);
        const SyncTask failed = task(SyncTaskStatus::failed);
        SyncTask restored = task(SyncTaskStatus::waiting);
        restored.fromLocalRecord = true;
        const QUuid otherFolder = QUuid::createUuid();
        const SyncTask elsewhere = task(SyncTaskStatus::success, false, otherFolder);
        AppModel& model = start({done, failed, restored, elsewhere}, {record(folder.id), record(otherFolder)},
                                c.before);
        model.applyFolderTarget(folder.id, c.after);

        const SyncFolder& bound = model.folders().first();
        EXPECT_EQ(bound.targetNodePk, c.after.collector_node_pk);
        EXPECT_EQ(bound.targetName, QStringLiteral("节点（node-%1）").arg(c.after.collector_node_pk));
        EXPECT_EQ(bound.targetIncomingRelPath, c.after.incoming_rel_path);
        // The category is stored trimmed, and a missing one as an empty string rather than as no
        // value.
        EXPECT_EQ(bound.targetCategory,
                  c.after.category ? std::optional<QString>(c.after.category->trimmed())
                                   : std::optional<QString>(QString()));
        // One record for each of two folders: a change drops this folder's and leaves the other.
        EXPECT_EQ(model.uploadRecords().size(), c.changed ? 1 : 2);
        const SyncTask* reset = model.task(done.id);
        if (c.changed) {
            EXPECT_EQ(reset->status, SyncTaskStatus::waiting);
            EXPECT_EQ(reset->coverStatus, CoverAssetStatus::pending);
            EXPECT_FALSE(reset->contentHash || reset->sessionId);
            EXPECT_EQ(reset->receivedBytes, 0);
            // Sending again is no activity of its own, so the old time stays.
            EXPECT_EQ(reset->updatedAt, done.updatedAt);
            EXPECT_FALSE(model.task(restored.id)->fromLocalRecord);
        } else {
            // Binding to the same target must not touch the task at all, or finished files would
            // be sent twice.
            EXPECT_EQ(*reset, done);
        }
        EXPECT_EQ(*model.task(failed.id), failed);
        EXPECT_EQ(*model.task(elsewhere.id), elsewhere);
    }
}

TEST_F(AppModelFolders, RemovingAFolderTakesItsTasksAndRecordsOnly)
{
    const QUuid other = QUuid::createUuid();
    const SyncTask mine = task(SyncTaskStatus::waiting);
    const SyncTask theirs = task(SyncTaskStatus::waiting, false, other);
    LocalUploadRecord loose = record(folder.id);
    // Its path lies in the removed folder but it names no folder, so it has to survive: three
    // records less one leaves two.
    loose.folderId.reset();
    AppModel& model = start({mine, theirs}, {record(folder.id), record(other), loose});
    model.removeFolder(model.folders().first());
    EXPECT_TRUE(model.folders().isEmpty());
    ASSERT_EQ(model.tasks().size(), 1);
    EXPECT_EQ(model.tasks().first().id, theirs.id);
    EXPECT_EQ(model.uploadRecords().size(), 2);
    // The model ends first, so that what is read below is what it left in the store.
    f.endModel();
    LocalStore store(f.defaults());
    EXPECT_TRUE(store.loadFolders().isEmpty());
    EXPECT_EQ(store.loadTasks().size(), 1);
    EXPECT_EQ(store.loadUploadRecords().size(), 2);
}

// Each task falls into one group: a paused upload counts as paused and not as uploading, verifying
// counts as uploading, skipped counts as done. That makes 1 + 1 + 1 + 1 + 2 = 6; the seventh task
// belongs to another folder. Covers are counted apart, an uploading one as pending.
TEST_F(AppModelFolders, HealthCountsEachTaskOnceAndCoversBeside)
{
    SyncTask pausedUploading = task(SyncTaskStatus::uploading);
    pausedUploading.paused = true;
    SyncTask coverFailed = task(SyncTaskStatus::success, true);
    coverFailed.coverStatus = CoverAssetStatus::failed;
    SyncTask coverPending = task(SyncTaskStatus::skipped, true);
    coverPending.coverStatus = CoverAssetStatus::uploading;
    coverPending.updatedAt = QDateTime::fromSecsSinceEpoch(9000, Qt::UTC);
    AppModel& model = start({pausedUploading, task(SyncTaskStatus::verifying), task(SyncTaskStatus::waiting),
                             task(SyncTaskStatus::failed), coverFailed, coverPending,
                             task(SyncTaskStatus::success, false, QUuid::createUuid())});
    const FolderHealthSummary health = model.folderHealth(model.folders().first());
    FolderHealthSummary expected;
    expected.total = 6;
    expected.paused = 1;
    expected.uploading = 1;
    expected.waiting = 1;
    expected.failed = 1;
    expected.done = 2;
    expected.coverPending = 1;
    expected.coverFailed = 1;
    // The latest `updatedAt` among the folder's tasks: 9000 against 1000 for the others.
    expected.lastActivityAt = coverPending.updatedAt;
    EXPECT_EQ(health, expected);

    // A fresh id gives a folder without tasks, whose last activity falls back to its last scan.
    SyncFolder empty = model.folders().first();
    empty.id = QUuid::createUuid();
    empty.lastScannedAt = QDateTime::fromSecsSinceEpoch(42, Qt::UTC);
    empty.lastError = QStringLiteral("无法访问");
    const FolderHealthSummary none = model.folderHealth(empty);
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(none.lastActivityAt, empty.lastScannedAt);
    EXPECT_EQ(none.accessError, empty.lastError);
}

TEST_F(AppModelFolders, ResolvesTheStoredPathBeforeTheBookmark)
{
    AppModel& model = start({});
    const QString other = f.dir.filePath(QStringLiteral("Other"));
    QDir().mkpath(other);
    SyncFolder x = folder;
    x.bookmark = Bookmark::create(other);
    EXPECT_EQ(model.resolveFolderURL(x), folder.pathDisplay);
    // A path of blanks counts as none, so the bookmark decides.
    x.pathDisplay = QStringLiteral("  ");
    EXPECT_EQ(model.resolveFolderURL(x), other);
    x.pathDisplay = f.dir.filePath(QStringLiteral("moved"));
    EXPECT_EQ(model.resolveFolderURL(x), x.pathDisplay);
    // Neither the path nor the bookmark leads to a directory now, so there is no result.
    x.bookmark = Bookmark::create(f.dir.filePath(QStringLiteral("gone")));
    EXPECT_EQ(model.resolveFolderURL(x), std::nullopt);
}

TEST(EffectiveProfile, ReplacesTheDefaultTargetByTheFolderBinding)
{
    SyncProfile profile;
    profile.upload.node_id = QStringLiteral("default");
    profile.upload.collector_node_pk = 1;
    profile.upload.incoming_rel_path = QStringLiteral("inbox");
    profile.upload.control_url = QStringLiteral("https://default");
    profile.upload.capabilities_url = QStringLiteral("https://default/caps");
    // The padding must not prevent the match with the folder's "duanshipin", nor reach the result.
    SyncTargetInfo matched = target(7, QStringLiteral("in"), QStringLiteral(" duanshipin "));
    matched.control_url = QStringLiteral("https://node7/");
    matched.direct_upload = true;
    // Both targets are of node 7, so the number alone would pick the first; the path has to match
    // too.
    profile.targets = QList<SyncTargetInfo>{target(7, QStringLiteral("other"), std::nullopt), matched};

    SyncFolder folder;
    folder.targetNodePk = 7;
    folder.targetNodeId = QStringLiteral("folder-node");
    folder.targetIncomingRelPath = QStringLiteral("in");
    folder.targetCategory = QStringLiteral("duanshipin");
    const UploadTarget bound = EffectiveProfile::forFolder(profile, &folder)->upload;
    // The matched target's node id wins over the one stored in the folder.
    EXPECT_EQ(bound.node_id, QStringLiteral("node-7"));
    EXPECT_EQ(bound.category, QStringLiteral("duanshipin"));
    EXPECT_EQ(bound.direct_upload, true);
    EXPECT_EQ(bound.control_url, QStringLiteral("https://node7/"));
    // Built from the target's control URL, whose closing slash is not doubled.
    EXPECT_EQ(bound.capabilities_url, QStringLiteral("https://node7/v1/mac-inbox/capabilities"));

    // With no matching target, node and path come from the folder itself, and the URLs remain
    // those of the default.
    folder.targetIncomingRelPath = QStringLiteral("nowhere");
    const UploadTarget unmatched = EffectiveProfile::forFolder(profile, &folder)->upload;
    EXPECT_EQ(unmatched.collector_node_pk, 7);
    EXPECT_EQ(unmatched.node_id, QStringLiteral("folder-node"));
    EXPECT_EQ(unmatched.incoming_rel_path, QStringLiteral("nowhere"));
    EXPECT_EQ(unmatched.control_url, profile.upload.control_url);
    EXPECT_EQ(unmatched.capabilities_url, profile.upload.capabilities_url);

    // Node 0 means no binding: the profile comes back unchanged. Without a profile there is no
    // result, whatever the folder holds.
    folder.targetNodePk = 0;
    EXPECT_EQ(EffectiveProfile::forFolder(profile, &folder), profile);
    EXPECT_EQ(EffectiveProfile::forFolder(std::nullopt, &folder), std::nullopt);
}

} // namespace
} // namespace quillmer::test
