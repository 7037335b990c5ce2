#include "appFixture.h"

#include "app/uploadLedger.h"
#include "support/awaitTask.h"
#include "support/stalledMount.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace quillmer::test {
namespace {

void setMtime(const QString& path, qint64 seconds)
{
    struct utimbuf times {
        seconds, seconds
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// A signed-out model (the engine takes nothing) over one folder "Media" and what is stored.
class AppModelScan : public ::testing::Test {
protected:
    AppModel& start(const QList<SyncTask>& tasks = {}, const QList<LocalUploadRecord>& records = {})
    {
        return f.makeModel(tasks, records);
    }

    void scan(AppModel& model) { await(model.scanFolder(model.folders().first())); }

    QString media(const QString& name) const { return folder.pathDisplay + u'/' + name; }
    QString write(const QString& name, int size = 10) { return f.writeFile(QStringLiteral("Media/") + name, size); }

    QStringList taskPaths(const AppModel& model) const
    {
        QStringList paths;
        for (const SyncTask& t : model.tasks())
            paths.append(t.localPath);
        return paths;
    }

    AppFixture f;
    SyncFolder folder = f.storeFolder(QStringLiteral("Media"));
};

// A name that is not UTF-8 decodes with replacement characters, and the path built from it
// reaches nothing: such videos (and directories) are not queued; the scan says where they are,
// as a warning that leaves the folder reachable, and queueing them from the browser (one by
// one or below a directory) says why it cannot be.
TEST_F(AppModelScan, NamesThatAreNotUtf8AreRefusedNamingTheirFolder)
{
    write(QStringLiteral("good.mp4"));
    write(QStringLiteral("sub/fine.mp4"));
    const QByteArray sub = QFile::encodeName(media(QStringLiteral("sub")));
    const QByteArray latin1Name = sub + "/caf\xe9.mp4";
    const QByteArray brokenName = sub + "/\xff\xfe.mkv";
    const QByteArray brokenDirectory = QFile::encodeName(media(QStringLiteral("zzz"))) + "/dir\xa0";
    for (const QByteArray& raw : {latin1Name, brokenName}) {
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << raw.constData();
        ASSERT_EQ(::write(fd, "0123456789", 10), 10);
        ::close(fd);
    }
    write(QStringLiteral("zzz/later.mp4"));
    ASSERT_EQ(::mkdir(brokenDirectory.constData(), 0700), 0);

    AppModel& model = start();
    scan(model);
    EXPECT_EQ(taskPaths(model),
              (QStringList{media(QStringLiteral("zzz/later.mp4")), media(QStringLiteral("sub/fine.mp4")),
                           media(QStringLiteral("good.mp4"))}));
    // The folder was reached: no access error, and the list does not call it unreachable.
    EXPECT_FALSE(model.folders().first().lastError);
    EXPECT_NE(model.folderHealth(model.folders().first()).statusTitle(), QStringLiteral("无法访问"));
    const auto warning = [&model] { return model.errorMessage().value_or(QString()).toStdString(); };
    EXPECT_NE(warning().find("「sub」中有 2 个"), std::string::npos) << warning();
    EXPECT_NE(warning().find("UTF-8"), std::string::npos) << warning();
    EXPECT_NE(warning().find("另有 1 个文件夹"), std::string::npos) << warning();

    // The browser lists it under its decoded name; queueing it is refused with the folder named.
    const QString decoded = QFile::decodeName(latin1Name);
    model.setErrorMessage(std::nullopt);
    EXPECT_FALSE(model.enqueueLocalVideo(folder.id, decoded));
    EXPECT_NE(warning().find(media(QStringLiteral("sub")).toStdString()), std::string::npos) << warning();
    EXPECT_NE(warning().find("UTF-8"), std::string::npos) << warning();
    EXPECT_EQ(model.tasks().size(), 3);
    // Queued with the other selected files, or as part of its directory: refused the same way.
    model.setErrorMessage(std::nullopt);
    EXPECT_EQ(await(model.queueLocalVideos(folder.id, {decoded, media(QStringLiteral("good.mp4"))}, true)).queued, 1);
    EXPECT_NE(warning().find("「sub」中有 1 个"), std::string::npos) << warning();
    model.setErrorMessage(std::nullopt);
    EXPECT_EQ(await(model.queueLocalVideos(folder.id, {media(QStringLiteral("sub"))}, false)).queued, 0);
    EXPECT_NE(warning().find("「sub」中有 2 个"), std::string::npos) << warning();
    // The sub-directory is among the names a view masks in privacy mode, as a folder's.
    scan(model);
    EXPECT_TRUE(model.errorMessageNames().contains(QStringLiteral("sub/"))) << warning();
    EXPECT_NE(warning().find("UTF-8"), std::string::npos) << warning();

    // Renamed, the next scan queues it.
    ASSERT_EQ(::rename(latin1Name.constData(), QFile::encodeName(media(QStringLiteral("sub/cafe.mp4"))).constData()),
              0);
    ASSERT_EQ(::unlink(brokenName.constData()), 0);
    ASSERT_EQ(::rmdir(brokenDirectory.constData()), 0);
    scan(model);
    EXPECT_EQ(model.tasks().size(), 4);
    EXPECT_FALSE(model.folders().first().lastError);
}

TEST_F(AppModelScan, QueuesEveryVideoThatIsARegularFileInNaturalOrder)
{
    for (const char* name : {"a.mp4", "B.MKV", "sub/ep10.mp4", "sub/ep2.mp4", "notes.txt", ".hidden.mp4", ".git/x.mp4",
                             "node_modules/y.mp4", "Pods/p.mp4", ".dot/z.mp4", "x.mp4/inside.txt"})
        write(QString::fromLatin1(name));
    const QString outside = f.writeFile(QStringLiteral("elsewhere/real.mov"), 10);
    // Links: to a video elsewhere (taken by its target), dangling, looping, to a directory.
    ASSERT_TRUE(QFile::link(outside, media("linked.mp4")));
    ASSERT_TRUE(QFile::link(media("gone"), media("dangling.mp4")));
    ASSERT_TRUE(QFile::link(media("loop.mp4"), media("loop.mp4")));
    ASSERT_TRUE(QFile::link(folder.pathDisplay, media("up.mp4")));
    ASSERT_TRUE(QFile::link(folder.pathDisplay, media("up")));

    AppModel& model = start();
    scan(model);

    // Each new task went to the front in turn: the list is the walk's order reversed.
    EXPECT_EQ(taskPaths(model),
              (QStringList{media("sub/ep10.mp4"), media("sub/ep2.mp4"), media("B.MKV"), media("a.mp4"), outside}));
    const SyncTask& first = model.tasks().last();
    EXPECT_EQ(first.fileName, QStringLiteral("real.mov"));
    EXPECT_EQ(first.status, SyncTaskStatus::waiting);
    EXPECT_EQ(first.sizeBytes, 10);
    EXPECT_TRUE(first.localMtime.has_value());
    EXPECT_EQ(model.profileStatusMessage(),
              QStringLiteral("递归扫描完成：视频 5（含封面 0）· 子目录 2 · 新入队 5 · 台账恢复 0"));
    EXPECT_EQ(model.busyMessage(), std::nullopt);
    ASSERT_TRUE(model.folders().first().lastScannedAt.has_value());

    // Nothing changed on disk: the second scan adds nothing.
    scan(model);
    EXPECT_EQ(model.tasks().size(), 5);
    EXPECT_EQ(model.profileStatusMessage(),
              QStringLiteral("递归扫描完成：视频 5（含封面 0）· 子目录 2 · 新入队 0 · 台账恢复 0"));
}

// A library gathered from several disks: a link to a video on another file system (the tests'
// FUSE mount, answering) is queued by its target, like a link on the same disk.
TEST_F(AppModelScan, QueuesAVideoLinkedFromAnotherMount)
{
    StalledMount mount{f.dir.filePath(QStringLiteral("stall"))};
    if (!mount.unavailable().isEmpty())
        GTEST_SKIP() << qPrintable(mount.unavailable());
    write(QStringLiteral("local.mp4"));
    ASSERT_TRUE(QFile::link(mount.path(QStringLiteral("a.mp4")), media("linked.mp4")));
    ASSERT_TRUE(QFile::link(mount.point(), media("share")));

    AppModel& model = start();
    scan(model);
    QStringList queued = taskPaths(model);
    queued.sort();
    QStringList expected{media("local.mp4"), mount.path(QStringLiteral("a.mp4"))};
    expected.sort();
    EXPECT_EQ(queued, expected);
}

// A tree large enough that the walk splits its work (levels of directories, more videos than
// one helper takes at a time): one natural order over the whole tree, whatever listed what
// first, and every video with its own size and its own cover's. Two directories whose names
// differ only in case sort alike: they come in code-unit order.
TEST_F(AppModelScan, ALargeTreeComesInOneOrderWithEachVideosOwnFacts)
{
    struct Expected {
        QString video;
        qint64 size;
        QString cover;
        qint64 coverSize;
    };
    QList<Expected> expected;
    const auto add = [&](const QString& directory, const QString& stem) {
        const qint64 size = 1 + expected.size();
        const QString video = write(directory + u'/' + stem + QStringLiteral(".mp4"), int(size));
        const QString cover = write(directory + u'/' + stem + QStringLiteral(".jpg"), int(2 * size + 1));
        expected.append({video, size, cover, 2 * size + 1});
    };
    add(QStringLiteral("Extra"), QStringLiteral("a"));
    add(QStringLiteral("extra"), QStringLiteral("a"));
    for (int show = 1; show <= 12; ++show)
        for (int season = 1; season <= 3; ++season)
            for (int ep = 1; ep <= 30; ++ep)
                add(QStringLiteral("show%1/season%2").arg(show).arg(season), QStringLiteral("ep%1").arg(ep));

    AppModel& model = start();
    scan(model);

    // Each new task went to the front in turn: the list is the walk's order reversed.
    const QList<SyncTask>& tasks = model.tasks();
    ASSERT_EQ(tasks.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const SyncTask& t = tasks[tasks.size() - 1 - i];
        const Expected& e = expected[i];
        ASSERT_EQ(t.localPath, e.video) << i;
        EXPECT_EQ(t.sizeBytes, e.size) << i;
        EXPECT_EQ(t.coverLocalPath, e.cover) << i;
        EXPECT_EQ(t.coverSizeBytes, e.coverSize) << i;
        EXPECT_TRUE(t.localMtime && t.coverLocalMtime) << i;
    }
    EXPECT_EQ(model.profileStatusMessage(),
              QStringLiteral("递归扫描完成：视频 1082（含封面 1082）· 子目录 50 · 新入队 1082 · 台账恢复 0"));
}

TEST_F(AppModelScan, RestoresWhatTheLedgerKnowsAndSendsOnlyCoversItDoesNotMarkUploaded)
{
    const QString a = write("a.mp4", 100);
    write("a.jpg", 7);
    const QString b = write("b.mp4", 200);
    write("b_cover.png", 9);
    const QString c = write("c.mp4", 300);
    setMtime(a, 1700000000);
    setMtime(b, 1700000000);
    LocalUploadRecord withCover;
    withCover.id = UploadLedger::ledgerId(folder.id, a, 100, 1700000000);
    withCover.contentHash = QStringLiteral("hash-a");
    withCover.localPath = a;
    withCover.sizeBytes = 100;
    withCover.mtime = 1700000000;
    withCover.coverLocalPath = media("a.jpg");
    withCover.coverSizeBytes = 7;
    withCover.coverUploaded = true;
    withCover.status = QStringLiteral("success");
    withCover.folderId = folder.id;
    withCover.assetNo = QStringLiteral("A-1");
    withCover.uploadedAt = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    // Found by folder, path and size (no time recorded), cover not known to be up.
    LocalUploadRecord skipped = withCover;
    skipped.id = QStringLiteral("older format");
    skipped.localPath = b;
    skipped.sizeBytes = 200;
    skipped.mtime.reset();
    skipped.coverLocalPath.reset();
    skipped.coverUploaded.reset();
    skipped.status = QStringLiteral("skipped");

    AppModel& model = start({}, {withCover, skipped});
    scan(model);

    ASSERT_EQ(model.tasks().size(), 3);
    const SyncTask restoredA = *model.localUploadTask(a, folder.id);
    EXPECT_EQ(restoredA.status, SyncTaskStatus::success);
    EXPECT_TRUE(restoredA.fromLocalRecord);
    EXPECT_EQ(restoredA.contentHash, QStringLiteral("hash-a"));
    EXPECT_EQ(restoredA.assetNo, QStringLiteral("A-1"));
    EXPECT_EQ(restoredA.updatedAt, withCover.uploadedAt);
    // The cover that went up with the video is not sent again.
    EXPECT_EQ(restoredA.coverStatus, CoverAssetStatus::success);
    const SyncTask restoredB = *model.localUploadTask(b, folder.id);
    EXPECT_EQ(restoredB.status, SyncTaskStatus::skipped);
    EXPECT_EQ(restoredB.coverStatus, CoverAssetStatus::pending);
    EXPECT_EQ(restoredB.coverLocalPath, media("b_cover.png"));
    EXPECT_EQ(model.localUploadTask(c, folder.id)->status, SyncTaskStatus::waiting);
    EXPECT_EQ(model.profileStatusMessage(),
              QStringLiteral("递归扫描完成：视频 3（含封面 2）· 子目录 0 · 新入队 1 · 台账恢复 2"));
}

TEST_F(AppModelScan, AReplacedCoverIsSentAgainButAUserChosenCoverStaysBound)
{
    const QString a = write("a.mp4");
    const QString cover = write("a.jpg");
    const QString b = write("b.mp4");
    write("b.jpg");
    setMtime(cover, 1700000000);
    SyncTask done;
    done.id = QUuid::createUuid();
    done.folderId = folder.id;
    done.localPath = a;
    done.fileName = QStringLiteral("a.mp4");
    done.sizeBytes = 10;
    done.status = SyncTaskStatus::success;
    done.contentHash = QStringLiteral("hash");
    done.updatedAt = QDateTime::fromSecsSinceEpoch(5000, Qt::UTC);
    done.coverLocalPath = cover;
    done.coverFileName = QStringLiteral("a.jpg");
    done.coverSizeBytes = 10;
    done.coverLocalMtime = 1700000000;
    done.coverStatus = CoverAssetStatus::success;
    SyncTask chosen = done;
    chosen.id = QUuid::createUuid();
    chosen.localPath = b;
    chosen.fileName = QStringLiteral("b.mp4");
    chosen.coverLocalPath = f.writeFile(QStringLiteral("picked/mine.png"), 3);
    chosen.coverFileName = QStringLiteral("mine.png");
    chosen.coverChosenByUser = true;

    AppModel& model = start({done, chosen});
    scan(model);
    EXPECT_EQ(model.task(done.id)->coverStatus, CoverAssetStatus::success);
    EXPECT_TRUE(model.task(done.id)->logs.isEmpty());
    EXPECT_EQ(model.task(done.id)->updatedAt, done.updatedAt);

    // The same name, written again later.
    setMtime(cover, 1700000010);
    scan(model);
    const SyncTask* rebound = model.task(done.id);
    EXPECT_EQ(rebound->status, SyncTaskStatus::success);
    EXPECT_EQ(rebound->coverStatus, CoverAssetStatus::pending);
    EXPECT_EQ(rebound->coverLocalMtime, 1700000010.0);
    ASSERT_EQ(rebound->logs.size(), 1);
    EXPECT_EQ(rebound->logs[0].code, QStringLiteral("cover_file_changed"));
    EXPECT_EQ(rebound->logs[0].message, QStringLiteral("扫盘发现封面变更：a.jpg，将换封面上传（不重传视频）"));

    EXPECT_EQ(*model.task(chosen.id), chosen);
    EXPECT_EQ(model.tasks().size(), 2);
}

TEST_F(AppModelScan, AFolderReachedThroughALinkIsKeptByItsRealPath)
{
    write("ep1.mp4");
    write("ep1.jpg");
    const QString link = f.dir.filePath(QStringLiteral("shortcut"));
    ASSERT_TRUE(QFile::link(folder.pathDisplay, link));
    AppModel& model = start();
    const std::optional<QUuid> id = await(model.addFolder(link, std::nullopt, false, std::nullopt));
    ASSERT_TRUE(id.has_value());
    const SyncFolder* added = nullptr;
    for (const SyncFolder& candidate : model.folders()) {
        if (candidate.id == *id)
            added = &candidate;
    }
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name, QStringLiteral("shortcut"));
    EXPECT_EQ(added->pathDisplay, QFileInfo(folder.pathDisplay).canonicalFilePath());
    // The scan starts by itself once addFolder has returned.
    ASSERT_TRUE(waitUntil([&] { return model.profileStatusMessage().has_value(); }));
    const QString video = added->pathDisplay + QStringLiteral("/ep1.mp4");
    ASSERT_TRUE(model.localUploadTask(video, *id).has_value());
    EXPECT_EQ(model.localUploadTask(video, *id)->coverLocalPath, added->pathDisplay + QStringLiteral("/ep1.jpg"));
    // The browser lists the same paths, so its badges find the task.
    const LocalListing listing = model.listLocalEntries(model.folders().last(), QString());
    ASSERT_FALSE(listing.error);
    for (const LocalFileEntry& entry : listing.entries) {
        if (entry.name == u"ep1.mp4") {
            EXPECT_EQ(model.localUploadBadge(entry.path, *id), LocalUploadBadge::queued);
        }
    }
}

TEST_F(AppModelScan, AFolderThatCannotBeReachedOnlyRecordsTheError)
{
    AppModel& model = start();
    SyncFolder gone = model.folders().first();
    gone.pathDisplay = f.dir.filePath(QStringLiteral("nowhere"));
    gone.bookmark = QByteArray("/nowhere/either");
    model.updateFolder(gone.id, [&](SyncFolder& x) { x = gone; });
    QSignalSpy busy(&model, &AppModel::busyMessageChanged);
    await(model.scanFolder(gone));
    EXPECT_EQ(model.folders().first().lastError, QStringLiteral("无法访问文件夹（书签失效且路径不可达，请重新添加）"));
    // No busy text for a folder the scan cannot reach.
    EXPECT_EQ(busy.count(), 0);
    EXPECT_FALSE(model.folders().first().lastScannedAt);
    EXPECT_TRUE(model.tasks().isEmpty());

    EXPECT_EQ(await(model.addFolder(f.dir.filePath(QStringLiteral("missing")), std::nullopt, false, std::nullopt)),
              std::nullopt);
    EXPECT_EQ(model.errorMessage(), QStringLiteral("无法访问所选文件夹"));
    EXPECT_EQ(model.folders().size(), 1);
}

TEST_F(AppModelScan, AddsAreAnsweredOffTheWindowInTheOrderAsked)
{
    AppModel& model = start();
    const QString first = f.dir.filePath(QStringLiteral("first"));
    const QString second = f.dir.filePath(QStringLiteral("second"));
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_TRUE(QDir().mkpath(second));
    QCoro::Task<std::optional<QUuid>> one = model.addFolder(first, std::nullopt, false, std::nullopt);
    QCoro::Task<std::optional<QUuid>> missing = model.addFolder(f.dir.filePath(QStringLiteral("missing")), std::nullopt,
                                                                false, std::nullopt);
    QCoro::Task<std::optional<QUuid>> two = model.addFolder(second, std::nullopt, false, std::nullopt);
    // Nothing is added before the paths were looked at.
    EXPECT_EQ(model.folders().size(), 1);
    EXPECT_FALSE(model.errorMessage());

    const std::optional<QUuid> last = await(std::move(two));
    // The ones asked before have been answered by then, in their order.
    ASSERT_EQ(model.folders().size(), 3);
    EXPECT_EQ(model.folders()[1].pathDisplay, QFileInfo(first).canonicalFilePath());
    EXPECT_EQ(model.folders()[2].pathDisplay, QFileInfo(second).canonicalFilePath());
    EXPECT_EQ(last, model.folders()[2].id);
    EXPECT_EQ(await(std::move(one)), model.folders()[1].id);
    EXPECT_EQ(await(std::move(missing)), std::nullopt);
    EXPECT_EQ(model.errorMessage(), QStringLiteral("无法访问所选文件夹"));
}

} // namespace
} // namespace quillmer::test
