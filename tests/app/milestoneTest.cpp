/*
 * Checks what AppModel reports to the control plane about a task's milestones, and that reporting
 * neither blocks the calling thread nor outlives the model badly. One test calls the static
 * milestoneDisplay with task and folder pairs. The others store a signed-in state, a folder and a
 * task in an AppFixture, then make the model from that store, so the storing has to come before
 * makeModel. Reports travel asynchronously: the tests wait for the expected number at the server
 * before they read bodies or headers.
 */
#include "appFixture.h"

#include "app/milestoneReport.h"
#include "model/appSupportStore.h"
#include "model/deviceIdentity.h"
#include "platform/backgroundWriter.h"
#include "support/awaitTask.h"

#include <QFile>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <future>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

TEST(MilestoneDisplay, PlacesTheFileInsideItsFolderOrSeries)
{
    struct Case {
        const char* name;
        QString folderPath, folderName, path;
        bool drama;
        // Set in the drama case alone, where the trimmed title takes the place of the folder name:
        // folder "raw" with title " 长安 " gives "长安/e1.mp4".
        std::optional<QString> seriesTitle;
        // Three strings in order: the path shown with its group name in front, the path relative
        // to the folder, and the group name itself.
        MilestoneDisplay expect;
    };
    const QString videos = QStringLiteral("Videos");
    // The group name is put in front just once: /Users/a/Videos/v.mp4 in folder /Users/a is
    // already "Videos/v.mp4" and does not become "Videos/Videos/v.mp4". A path outside the folder
    // is kept whole except for its leading slash, so /a/Videos2/x.mp4 gives "a/Videos2/x.mp4".
    const QList<Case> cases = {
        {"inside the folder",
         QStringLiteral("/Users/a/Videos"),
         videos,
         QStringLiteral("/Users/a/Videos/ep01/v.mp4"),
         false,
         std::nullopt,
         {QStringLiteral("Videos/ep01/v.mp4"), QStringLiteral("ep01/v.mp4"), videos}},
        {"already under the group name",
         QStringLiteral("/Users/a"),
         videos,
         QStringLiteral("/Users/a/Videos/v.mp4"),
         false,
         std::nullopt,
         {QStringLiteral("Videos/v.mp4"), QStringLiteral("Videos/v.mp4"), videos}},
        {"equal to the group name",
         QStringLiteral("/Users/a"),
         videos,
         QStringLiteral("/Users/a/Videos"),
         false,
         std::nullopt,
         {videos, videos, videos}},
        {"a drama series",
         QStringLiteral("/d"),
         QStringLiteral("raw"),
         QStringLiteral("/d/e1.mp4"),
         true,
         QStringLiteral(" 长安 "),
         {QStringLiteral("长安/e1.mp4"), QStringLiteral("e1.mp4"), QStringLiteral("长安")}},
        // A sibling folder whose name merely starts like this one is not inside it.
        {"a sibling with a longer name",
         QStringLiteral("/a/Videos"),
         videos,
         QStringLiteral("/a/Videos2/x.mp4"),
         false,
         std::nullopt,
         {QStringLiteral("Videos/a/Videos2/x.mp4"), QStringLiteral("a/Videos2/x.mp4"), videos}},
        {"a folder path with a trailing slash",
         QStringLiteral("/a/Videos/"),
         videos,
         QStringLiteral("/a/Videos/x.mp4"),
         false,
         std::nullopt,
         {QStringLiteral("Videos/x.mp4"), QStringLiteral("x.mp4"), videos}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncFolder folder;
        folder.pathDisplay = c.folderPath;
        folder.name = c.folderName;
        folder.isDramaSeries = c.drama;
        folder.dramaSeriesTitle = c.seriesTitle;
        SyncTask task;
        task.localPath = c.path;
        // The same name is used for each case, even where the path ends in e1.mp4 or x.mp4, so a
        // result built from fileName instead of localPath would fail.
        task.fileName = QStringLiteral("v.mp4");
        EXPECT_EQ(AppModel::milestoneDisplay(task, &folder), c.expect);
    }
    // With no folder and no path the file name is all there is to show, and the other two strings
    // stay empty.
    SyncTask lone;
    lone.fileName = QStringLiteral("v.mp4");
    EXPECT_EQ(AppModel::milestoneDisplay(lone, nullptr), (MilestoneDisplay{QStringLiteral("v.mp4"), {}, {}}));
}

TEST(AppModelMilestones, PostsTheReportsTheControlPlaneReceives)
{
    AppFixture f;
    f.storeSignedInState();
    SyncFolder folder = f.storeFolder(QStringLiteral("Videos"));
    SyncTask task;
    task.id = QUuid::createUuid();
    task.folderId = folder.id;
    task.localPath = f.writeFile(QStringLiteral("Videos/ep01/v.mp4"), 10);
    task.fileName = QStringLiteral("v.mp4");
    task.contentHash = QStringLiteral("abc123");
    task.transportName = QStringLiteral("http2");
    task.status = SyncTaskStatus::paused;
    task.paused = true;
    f.storeTasks({task});
    AppModel& model = f.makeModel();
    const QUuid id = task.id;

    // The third call names a task the model does not hold and must send nothing. If it did send a
    // report late, the count at the end of the test would show it.
    model.reportTaskMilestone(id, QStringLiteral("upload_started"), std::nullopt);
    model.reportTaskMilestone(id, QStringLiteral("upload_failed"), QStringLiteral("节点拒绝"));
    model.reportTaskMilestone(QUuid::createUuid(), QStringLiteral("upload_started"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return f.plane->milestones().size() == 2; }));

    // The identifier the model made for its first report.
    const QString device = f.defaults().string(DeviceIdentity::defaultsKey).value_or(QString());
    // An empty identifier has to stop the test here, because the comparisons below take their
    // expected value from it.
    ASSERT_FALSE(device.isEmpty());
    QList<QJsonObject> bodies = f.plane->milestones();
    // The two reports may reach the server in either order. Sorting by event name, descending,
    // puts "upload_started" before "upload_failed", so the indexes below are fixed.
    std::sort(bodies.begin(), bodies.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(u"event").toString() > b.value(u"event").toString();
    });
    // Whole objects are compared, so an extra or a missing key fails too. The category is sent as
    // an empty string, while a report without a message has no "message" key at all.
    const QJsonObject started{{QStringLiteral("event"), QStringLiteral("upload_started")},
                              {QStringLiteral("file_name"), QStringLiteral("v.mp4")},
                              {QStringLiteral("device_id"), device},
                              {QStringLiteral("category"), QString()},
                              {QStringLiteral("title"), QStringLiteral("Videos/ep01/v.mp4")},
                              {QStringLiteral("content_hash"), QStringLiteral("abc123")},
                              {QStringLiteral("transport"), QStringLiteral("http2")},
                              {QStringLiteral("relative_path"), QStringLiteral("ep01/v.mp4")},
                              {QStringLiteral("series_title"), QStringLiteral("Videos")},
                              {QStringLiteral("folder_name"), QStringLiteral("Videos")}};
    EXPECT_EQ(bodies[0], started);
    QJsonObject failed = started;
    failed.insert(QStringLiteral("event"), QStringLiteral("upload_failed"));
    failed.insert(QStringLiteral("message"), QStringLiteral("节点拒绝"));
    EXPECT_EQ(bodies[1], failed);
    // The device identifier travels in a header as well as in the body. This loop has to run
    // before the sign-out, since it reads the token from the live session.
    for (const peer::PeerRequest& r : f.server.requests("POST", "/v1/mac-sync/milestone")) {
        EXPECT_EQ(r.header("X-Device-Id"), device.toUtf8());
        EXPECT_EQ(r.bearerToken(), model.session()->accessToken.toUtf8());
    }

    // Signed out, nothing is sent.
    model.setErrorMessage(std::nullopt);
    await(model.logout());
    model.reportTaskMilestone(id, QStringLiteral("upload_started"), std::nullopt);
    // A condition that is never true just lets events run for 300 ms. A report that must not come
    // cannot be waited for, so it is given time to show up instead.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(f.plane->milestones().size(), 2);
}

TEST(AppModelMilestones, ReportsLeaveThePreferenceFilesToTheirWriterThread)
{
    // Declared before the fixture, so it is destroyed after it: the fixture holds a pointer to
    // this writer.
    BackgroundWriter mirror;
    AppFixture f;
    f.preferenceMirror = &mirror;
    f.storeSignedInState();
    SyncFolder folder = f.storeFolder(QStringLiteral("Videos"));
    SyncTask task;
    task.id = QUuid::createUuid();
    task.folderId = folder.id;
    task.localPath = f.writeFile(QStringLiteral("Videos/v.mp4"), 10);
    task.fileName = QStringLiteral("v.mp4");
    task.status = SyncTaskStatus::uploading;
    f.storeTasks({task});
    AppModel& model = f.makeModel();
    // The start-up's rewrite (the base URL written back) ends before the test takes the writer.
    mirror.wait();
    // Jobs run so far, start-up included. The check at the end counts from here.
    const quint64 rewrites = mirror.jobsRun();

    // The writer is held by a job that waits for the test; the files lose their copy.
    std::promise<void> release;
    // A shared_future can be copied into the job, which a plain future cannot.
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    mirror.post([released, &started] {
        started.set_value();
        released.wait();
        return true;
    });
    // Only once the job is known to be running is the writer really held. Removing the files
    // earlier could race with a rewrite.
    started.get_future().wait();
    // With the files gone, an identifier read back from them later can only come from a new
    // rewrite.
    for (const QString& path : AppSupportStore::filePaths(f.roots))
        QFile::remove(path);

    // The reports of a short upload run: none of them rewrites the files on the GUI thread.
    for (int i = 0; i < 20; ++i)
        model.reportTaskMilestone(task.id, QStringLiteral("upload_started"), std::nullopt);
    // The writer is still held, so an identifier found here would have been written by the thread
    // that made the reports.
    EXPECT_EQ(AppSupportStore::readDeviceId(f.roots), std::nullopt);

    release.set_value();
    EXPECT_TRUE(mirror.wait());
    EXPECT_EQ(AppSupportStore::readDeviceId(f.roots), f.defaults().string(DeviceIdentity::defaultsKey));
    // One rewrite for the whole burst, after the job that held the writer.
    EXPECT_EQ(mirror.jobsRun(), rewrites + 2);
    // Merging applies to the file rewrites alone: each of the twenty reports still reaches the
    // control plane.
    EXPECT_TRUE(waitUntil([&] { return f.plane->milestones().size() == 20; }));
}

TEST(AppModelMilestones, QuittingWhileAReportIsUnderWayEndsCleanly)
{
    AppFixture f;
    f.storeSignedInState();
    SyncFolder folder = f.storeFolder(QStringLiteral("Videos"));
    SyncTask task;
    task.id = QUuid::createUuid();
    task.folderId = folder.id;
    task.localPath = f.writeFile(QStringLiteral("Videos/v.mp4"), 10);
    task.fileName = QStringLiteral("v.mp4");
    task.status = SyncTaskStatus::paused;
    task.paused = true;
    f.storeTasks({task});
    // The control plane answers the report only once the client has quit.
    std::atomic<bool> answer{false};
    // The handler keeps the request open until the test sets the flag, which leaves the report
    // without a reply while the model is destroyed.
    f.server.route("POST", QStringLiteral("/v1/mac-sync/milestone"), [&answer](const peer::PeerRequest&) {
        while (!answer.load())
            QThread::msleep(10);
        return peer::PeerReply::json(200, QJsonObject{});
    });
    AppModel& model = f.makeModel();
    model.reportTaskMilestone(task.id, QStringLiteral("upload_started"), std::nullopt);
    // The model may be ended only after the request has arrived, otherwise no report would be
    // under way and the test would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return f.server.requests("POST", "/v1/mac-sync/milestone").size() == 1; }));

    // The model (and its API object) ends while the report waits; what is left of the report
    // ends on its own, touching nothing of the model.
    f.endModel();
    waitUntil([] { return false; }, 300);
    // The reply is let go with the model already destroyed, and events run once more so that the
    // rest of the report can finish. There is no value to compare: touching the dead model would
    // show as a crash or a sanitizer report.
    answer.store(true);
    waitUntil([] { return false; }, 300);
}

} // namespace
} // namespace quillmer::test
