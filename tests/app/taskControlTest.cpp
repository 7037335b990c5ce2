/*
 * Drives the task operations of a signed-out AppModel, so that no upload changes a task between a
 * call and its check. Tests that need tasks make them with stored() and hand them to start(),
 * which saves them and builds a model that loads them. They then call the model and compare the
 * task found under the same id, the signals sent or the error message set. Since start() ends the
 * model before it, a reference from an earlier call must not be used afterwards.
 */
#include "appFixture.h"

#include "model/localStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

// A signed-out model (the engine takes nothing) over one folder and the given tasks.
class AppModelTasks : public ::testing::Test {
protected:
    // The tasks pass through a save and a load before a test sees them, so rules applied on
    // loading are in effect from the first check.
    AppModel& start(const QList<SyncTask>& tasks)
    {
        f.endModel(); // its last save must not overwrite what is stored here
        f.storeTasks(tasks);
        return f.makeModel();
    }

    // Makes a task in memory only; start() is what stores it. The video is a real ten-byte file
    // named after the task's id, so two tasks of one test do not share a path.
    SyncTask stored(SyncTaskStatus status, bool paused = false, bool withCover = false)
    {
        SyncTask t;
        t.id = QUuid::createUuid();
        t.folderId = folder.id;
        t.localPath = f.writeFile(
            QStringLiteral("Videos/") + t.id.toString(QUuid::WithoutBraces) + QStringLiteral(".mp4"), 10);
        t.fileName = QStringLiteral("v.mp4");
        t.sizeBytes = 10;
        t.status = status;
        t.paused = paused;
        t.contentHash = QStringLiteral("abc");
        // A fixed time far in the past, so that any commit shows as a later one.
        t.updatedAt = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        // The cover is named but not written to disk. It starts as success so that a reset to
        // pending can be seen.
        if (withCover) {
            t.coverLocalPath = folder.pathDisplay + QStringLiteral("/v.jpg");
            t.coverFileName = QStringLiteral("v.jpg");
            t.coverStatus = CoverAssetStatus::success;
        }
        return t;
    }

    AppFixture f;
    // Must stay below the fixture: members are initialised in the order of their declaration, and
    // this one calls it.
    SyncFolder folder = f.storeFolder(QStringLiteral("Videos"));
};

TEST_F(AppModelTasks, ChangesStatusesAsTheUserAsks)
{
    struct Expect {
        SyncTaskStatus status;
        bool paused;
        std::optional<QString> error;
        std::optional<CoverAssetStatus> cover = std::nullopt; // none: as it was
    };
    struct Case {
        const char* name;
        SyncTask task;
        std::function<void(AppModel&, const SyncTask&)> act;
        Expect expect;
    };
    // These helpers take the task by value and return the changed copy, so they can be nested in
    // the table.
    const auto withError = [](SyncTask t, const QString& e) {
        t.error = e;
        return t;
    };
    const auto coverAt = [](SyncTask t, CoverAssetStatus s) {
        t.coverStatus = s;
        return t;
    };
    const auto videoOff = [](SyncTask t) {
        t.includeVideo = false;
        return t;
    };
    // A cover can only follow its video. Asked for alone on a waiting task, it becomes pending and
    // the task carries this text as its error. On a finished task the status stays success and
    // just the cover is queued again.
    const QString needVideo = QStringLiteral("需先上传视频才能传封面");
    // Pausing one task takes even a verifying one, while pauseAll leaves verifying and finalizing
    // alone. Resuming puts paused and failed tasks back to waiting, but one still uploading keeps
    // its status and loses only the flag. resumeTask clears the error and resumeAll keeps it.
    const QList<Case> cases = {
        {"a pause that reaches a finished task is dropped",
         stored(SyncTaskStatus::success),
         [](AppModel& m, const SyncTask& t) { m.pauseTask(t.id); },
         {SyncTaskStatus::success, false, std::nullopt}},
        {"a pause that reaches an instantly uploaded task is dropped",
         stored(SyncTaskStatus::skipped),
         [](AppModel& m, const SyncTask& t) { m.pauseTask(t.id); },
         {SyncTaskStatus::skipped, false, std::nullopt}},
        {"pause a verifying task",
         stored(SyncTaskStatus::verifying),
         [](AppModel& m, const SyncTask& t) { m.pauseTask(t.id); },
         {SyncTaskStatus::paused, true, std::nullopt}},
        {"resume a paused task",
         withError(stored(SyncTaskStatus::paused, true), QStringLiteral("x")),
         [](AppModel& m, const SyncTask& t) { m.resumeTask(t.id); },
         {SyncTaskStatus::waiting, false, std::nullopt}},
        {"resume a failed task",
         withError(stored(SyncTaskStatus::failed), QStringLiteral("坏了")),
         [](AppModel& m, const SyncTask& t) { m.resumeTask(t.id); },
         {SyncTaskStatus::waiting, false, std::nullopt}},
        {"resume an uploading task only clears the flag",
         stored(SyncTaskStatus::uploading, true),
         [](AppModel& m, const SyncTask& t) { m.resumeTask(t.id); },
         {SyncTaskStatus::uploading, false, std::nullopt}},
        {"pause all takes an uploading task",
         stored(SyncTaskStatus::uploading),
         [](AppModel& m, const SyncTask&) { m.pauseAll(); },
         {SyncTaskStatus::paused, true, std::nullopt}},
        {"pause all takes a hashing task",
         stored(SyncTaskStatus::hashing),
         [](AppModel& m, const SyncTask&) { m.pauseAll(); },
         {SyncTaskStatus::paused, true, std::nullopt}},
        {"pause all leaves verifying",
         stored(SyncTaskStatus::verifying),
         [](AppModel& m, const SyncTask&) { m.pauseAll(); },
         {SyncTaskStatus::verifying, false, std::nullopt}},
        {"pause all leaves finalizing",
         stored(SyncTaskStatus::finalizing),
         [](AppModel& m, const SyncTask&) { m.pauseAll(); },
         {SyncTaskStatus::finalizing, false, std::nullopt}},
        {"resume all keeps the error",
         withError(stored(SyncTaskStatus::paused, true), QStringLiteral("旧错")),
         [](AppModel& m, const SyncTask&) { m.resumeAll(); },
         {SyncTaskStatus::waiting, false, QStringLiteral("旧错")}},
        {"force a finished task with a cover",
         stored(SyncTaskStatus::success, false, true),
         [](AppModel& m, const SyncTask& t) { m.forceRetransmit(t); },
         {SyncTaskStatus::waiting, false, std::nullopt, CoverAssetStatus::pending}},
        {"only the cover again after success",
         videoOff(stored(SyncTaskStatus::success, false, true)),
         [](AppModel& m, const SyncTask& t) { m.uploadSelectedAssets(t.id); },
         {SyncTaskStatus::success, false, std::nullopt, CoverAssetStatus::pending}},
        {"only the cover before the video",
         videoOff(coverAt(stored(SyncTaskStatus::waiting, false, true), CoverAssetStatus::none)),
         [](AppModel& m, const SyncTask& t) { m.uploadSelectedAssets(t.id); },
         {SyncTaskStatus::waiting, false, needVideo, CoverAssetStatus::pending}},
        {"the video again after success",
         stored(SyncTaskStatus::success, false, true),
         [](AppModel& m, const SyncTask& t) { m.uploadSelectedAssets(t.id); },
         {SyncTaskStatus::waiting, false, std::nullopt, CoverAssetStatus::pending}},
        {"retry a failed cover",
         coverAt(stored(SyncTaskStatus::success, true, true), CoverAssetStatus::failed),
         [](AppModel& m, const SyncTask& t) { m.retryCover(t); },
         {SyncTaskStatus::success, false, std::nullopt, CoverAssetStatus::pending}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppModel& model = start({c.task});
        c.act(model, c.task);
        const SyncTask* t = model.task(c.task.id);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->status, c.expect.status);
        EXPECT_EQ(t->paused, c.expect.paused);
        EXPECT_EQ(t->error, c.expect.error);
        // With no cover status expected, the starting one is compared, so a case that touches the
        // cover by accident fails too.
        EXPECT_EQ(t->coverStatus, c.expect.cover.value_or(c.task.coverStatus));
        // A task left alone is not committed at all.
        const bool unchanged = t->status == c.task.status && t->paused == c.task.paused && t->error == c.task.error
            && t->coverStatus == c.task.coverStatus;
        // A commit stamps the current time. The time set by stored() therefore survives only where
        // nothing changed, as when a pause reaches a finished task.
        if (unchanged) {
            EXPECT_EQ(t->updatedAt, c.task.updatedAt);
        } else {
            EXPECT_GT(t->updatedAt, c.task.updatedAt);
        }
        // Saved as shown.
        f.endModel();
        // Read only after the model has ended, when its writes are finished. On an empty list
        // value(0) gives a default task instead of reading out of range.
        EXPECT_EQ(LocalStore(f.defaults()).loadTasks().value(0).status, c.expect.status);
    }
}

TEST_F(AppModelTasks, AFinishedTaskStoredUnderAPauseFlagIsNotSentAgain)
{
    // An earlier version kept the flag of a pause that came after the node had completed the video.
    const SyncTask done = stored(SyncTaskStatus::success, true);
    const SyncTask skipped = stored(SyncTaskStatus::skipped, true);
    // The counterpart: a task that really is paused keeps its flag on loading, and it is the only
    // one of the three that resumeAll queues.
    const SyncTask paused = stored(SyncTaskStatus::paused, true);
    AppModel& model = start({done, skipped, paused});
    // The flags are gone straight after loading, before any call, so resumeAll finds nothing to do
    // for the two finished tasks.
    EXPECT_FALSE(model.task(done.id)->paused);
    EXPECT_FALSE(model.task(skipped.id)->paused);
    EXPECT_TRUE(model.task(paused.id)->paused);
    model.resumeAll();
    EXPECT_EQ(model.task(done.id)->status, SyncTaskStatus::success);
    EXPECT_EQ(model.task(skipped.id)->status, SyncTaskStatus::skipped);
    EXPECT_EQ(model.task(paused.id)->status, SyncTaskStatus::waiting);
}

TEST_F(AppModelTasks, ForcingResetsTheTaskAndKeepsItsHash)
{
    SyncTask task = stored(SyncTaskStatus::success);
    // Traces of the first delivery, planted so that the reset has something to clear. The hash
    // describes the file and not the delivery, which is why it outlives them.
    task.receivedBytes = 10;
    task.sessionId = QStringLiteral("s-1");
    task.fromLocalRecord = true;
    AppModel& model = start({task});
    model.forceRetransmit(task);
    const SyncTask* t = model.task(task.id);
    EXPECT_TRUE(t->force);
    EXPECT_EQ(t->receivedBytes, 0);
    EXPECT_FALSE(t->sessionId);
    EXPECT_FALSE(t->fromLocalRecord);
    EXPECT_EQ(t->contentHash, QStringLiteral("abc"));
    // The size is asserted first because logs[0] on an empty list would be out of range.
    ASSERT_EQ(t->logs.size(), 1);
    EXPECT_EQ(t->logs[0].code, QStringLiteral("force_reupload"));
    EXPECT_EQ(t->logs[0].message, QStringLiteral("强制重传：已清台账，重新排队"));
}

TEST_F(AppModelTasks, OneChangeCommitsOneTaskAndSignalsThatRowOnly)
{
    const SyncTask a = stored(SyncTaskStatus::waiting);
    const SyncTask b = stored(SyncTaskStatus::waiting);
    AppModel& model = start({a, b});
    QSignalSpy rows(&model, &AppModel::taskChanged);
    QSignalSpy list(&model, &AppModel::tasksChanged);
    QSignalSpy badge(&model, &AppModel::dockSpeedChanged);
    const QDateTime early = QDateTime::fromSecsSinceEpoch(5, Qt::UTC);
    model.updateTask(b.id, [&](SyncTask& t) {
        t.speedBps = 7;
        t.status = SyncTaskStatus::uploading;
        t.updatedAt = early; // overwritten by the commit
    });
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].value<QUuid>(), b.id);
    // The list signal stays silent because no row was added or removed; the cancel further down
    // does send it.
    EXPECT_EQ(list.size(), 0);
    ASSERT_EQ(badge.size(), 1);
    // The badge signal carries the total speed and then the number of running tasks. Only b runs
    // here, which gives 7 and 1.
    EXPECT_EQ(badge[0][0].toDouble(), 7.0);
    EXPECT_EQ(badge[0][1].toInt(), 1);
    EXPECT_GT(model.task(b.id)->updatedAt, early);
    EXPECT_EQ(model.task(a.id)->updatedAt, a.updatedAt);

    // An id that is not in the list sends neither a row signal nor a badge signal.
    model.updateTask(QUuid::createUuid(), [](SyncTask& t) { t.speedBps = 1; });
    EXPECT_EQ(rows.size(), 1);
    EXPECT_EQ(badge.size(), 1);

    model.cancelTask(a.id);
    EXPECT_FALSE(model.task(a.id));
    EXPECT_EQ(list.size(), 1);
    // Calls for a task can still arrive after it was cancelled. They must not bring it back, so b
    // stays the only one.
    model.appendLog(a.id, std::nullopt, QStringLiteral("late"), QStringLiteral("nothing to log into"));
    model.updateTask(a.id, [](SyncTask& t) { t.status = SyncTaskStatus::success; });
    EXPECT_EQ(model.tasks().size(), 1);
}

TEST_F(AppModelTasks, CountsOnlyRunningUnpausedTasksOnTheDockBadge)
{
    // The paused task's 100 and the waiting task's 40 are left out. The task at -5 counts as
    // running but adds 0, and the verifying one adds 30, so the badge shows 30 for two tasks;
    // adding the negative speed as it is would give 25.
    SyncTask paused = stored(SyncTaskStatus::uploading, true);
    paused.speedBps = 100;
    SyncTask negative = stored(SyncTaskStatus::uploading);
    negative.speedBps = -5;
    SyncTask running = stored(SyncTaskStatus::verifying);
    running.speedBps = 30;
    SyncTask waiting = stored(SyncTaskStatus::waiting);
    waiting.speedBps = 40;
    AppModel& model = start({paused, negative, running, waiting});
    QSignalSpy badge(&model, &AppModel::dockSpeedChanged);
    model.refreshDockBadge();
    ASSERT_EQ(badge.size(), 1);
    EXPECT_EQ(badge[0][0].toDouble(), 30.0);
    EXPECT_EQ(badge[0][1].toInt(), 2);
}

TEST_F(AppModelTasks, QueuesALocalVideoOncePerFolder)
{
    const SyncFolder other = f.storeFolder(QStringLiteral("Other"));
    const QString path = f.writeFile(QStringLiteral("Videos/ep01.mp4"), 1234);
    // Has to exist before the video is queued: enqueueLocalVideo finds the cover by its name
    // beside the video, with no further call.
    const QString cover = f.writeFile(QStringLiteral("Videos/ep01_cover.png"), 12);
    AppModel& model = start({});
    ASSERT_TRUE(model.enqueueLocalVideo(folder.id, path));
    ASSERT_EQ(model.tasks().size(), 1);
    // A copy, since the list grows below and the id is still needed then.
    const SyncTask t = model.tasks().first();
    EXPECT_EQ(t.coverLocalPath, cover);
    EXPECT_EQ(t.coverSizeBytes, 12);
    EXPECT_EQ(t.coverStatus, CoverAssetStatus::pending);
    EXPECT_EQ(t.status, SyncTaskStatus::waiting);
    EXPECT_EQ(t.sizeBytes, 1234);
    EXPECT_EQ(t.fileName, QStringLiteral("ep01.mp4"));
    EXPECT_FALSE(t.force);
    EXPECT_TRUE(t.localMtime);
    EXPECT_TRUE(t.logs.isEmpty());

    // Even a failed task blocks a second one for the same folder and path. Both count together, so
    // the same file is accepted under the other folder's id although it does not lie in that
    // folder.
    model.updateTask(t.id, [](SyncTask& task) { task.status = SyncTaskStatus::failed; });
    EXPECT_FALSE(model.enqueueLocalVideo(folder.id, path));
    EXPECT_EQ(model.tasks().size(), 1);
    EXPECT_TRUE(model.enqueueLocalVideo(other.id, path));
    EXPECT_EQ(model.tasks().size(), 2);

    // Forcing the existing one resets it instead of adding another.
    EXPECT_TRUE(model.forceEnqueueLocalVideo(folder.id, path));
    EXPECT_EQ(model.tasks().size(), 2);
    EXPECT_EQ(model.task(t.id)->status, SyncTaskStatus::waiting);
    EXPECT_EQ(model.task(t.id)->logs.size(), 1);

    // For a path not queued yet, forcing adds a task that already carries the force flag and its
    // log entry. New tasks go to the front, so first() is this one.
    const QString fresh = f.writeFile(QStringLiteral("Videos/ep02.mp4"), 5);
    EXPECT_TRUE(model.forceEnqueueLocalVideo(folder.id, fresh));
    ASSERT_EQ(model.tasks().size(), 3);
    EXPECT_TRUE(model.tasks().first().force);
    ASSERT_EQ(model.tasks().first().logs.size(), 1);
    EXPECT_EQ(model.tasks().first().logs[0].message, QStringLiteral("本地文件强制重传：已清台账，重新排队"));
}

// A path that is gone or is a folder would only become a task that fails later.
TEST_F(AppModelTasks, RefusesToQueueWhatIsNotAnExistingFile)
{
    AppModel& model = start({});
    const QList<QString> paths = {folder.pathDisplay + QStringLiteral("/gone.mp4"), folder.pathDisplay};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // Without this, the message of the first round could satisfy the second: the text for
        // gone.mp4 contains the folder's path, which is what the second round looks for.
        model.setErrorMessage(std::nullopt);
        EXPECT_FALSE(model.enqueueLocalVideo(folder.id, path));
        EXPECT_FALSE(model.forceEnqueueLocalVideo(folder.id, path));
        EXPECT_TRUE(model.tasks().isEmpty());
        ASSERT_TRUE(model.errorMessage());
        EXPECT_TRUE(model.errorMessage()->contains(path));
    }
}

TEST_F(AppModelTasks, AssetSelectionNeedsAtLeastOneFile)
{
    // The cover is selected although the task has none, so the flag alone must not count as a file
    // to send.
    SyncTask noCover = stored(SyncTaskStatus::success);
    noCover.includeCover = true;
    AppModel& model = start({noCover});
    // With no cover present, switching everything off changes only the video's flag. The cover's
    // flag stays set, yet uploadSelectedAssets refuses and leaves the status as it was.
    model.selectAllAssets(noCover.id, false);
    EXPECT_FALSE(model.task(noCover.id)->includeVideo);
    EXPECT_TRUE(model.task(noCover.id)->includeCover);
    model.uploadSelectedAssets(noCover.id);
    EXPECT_EQ(model.errorMessage(), QStringLiteral("请至少勾选一个文件"));
    EXPECT_EQ(model.task(noCover.id)->status, SyncTaskStatus::success);
    model.setAssetSelection(noCover.id, true, std::nullopt);
    EXPECT_TRUE(model.task(noCover.id)->includeVideo);
}

} // namespace
} // namespace quillmer::test
