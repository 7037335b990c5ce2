// The browser's file operations on real files and a real model: queueing, rename, new folder,
// Trash (on the fixtures' own file system), with what the status line and the selection show.
#include "browserFixture.h"

#include "app/appModel.h"
#include "app/uploadLedger.h"
#include "platform/privateFile.h"
#include "support/awaitTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace quillmer::test {
namespace {

// Counts the rewrites of the defaults file that the task list did not cause: those whose task
// list is the one the file held before. The task list goes out on its own, a while after each
// change; a batch's upload ledger goes to the writer thread at once.
class SettingWrites {
public:
    Defaults::FileWriter writer()
    {
        return [this](const QString& path, const QByteArray& bytes, QString* error) {
            {
                const std::lock_guard<std::mutex> hold(m_lock);
                const QByteArray tasks = entryOf(bytes, "tasks");
                if (tasks == m_tasks)
                    ++m_count;
                m_tasks = tasks;
            }
            return PrivateFile::write(path, bytes, error);
        };
    }
    // From now on, counting against the file as it is.
    void restart(Defaults& defaults)
    {
        defaults.waitForWrites();
        QFile file(defaults.filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const std::lock_guard<std::mutex> hold(m_lock);
        m_tasks = entryOf(file.readAll(), "tasks");
        m_count = 0;
    }
    int count()
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_count;
    }

private:
    // The file keeps one entry a line.
    static QByteArray entryOf(const QByteArray& file, const QByteArray& key)
    {
        const qsizetype at = file.indexOf(QByteArray("\"" + key + "\":"));
        return at < 0 ? QByteArray() : file.mid(at, file.indexOf('\n', at) - at);
    }

    std::mutex m_lock;
    QByteArray m_tasks;
    int m_count = 0;
};

class BrowserActions : public ::testing::Test {
protected:
    QString status() const { return f.state->status().message().value_or(QString()); }
    int tasksFor(const QString& path)
    {
        int n = 0;
        for (const SyncTask& t : f.app.model().tasks())
            n += t.localPath == path;
        return n;
    }
    LocalFileEntry directory(const QString& relativePath) const
    {
        LocalFileEntry entry;
        entry.name = relativePath.section(u'/', -1);
        entry.path = f.path(relativePath);
        entry.relativePath = relativePath;
        entry.isDirectory = true;
        entry.kind = LocalFileEntry::Kind::folder;
        return entry;
    }
    LocalUploadRecord recordFor(const QString& path) const
    {
        LocalUploadRecord r;
        r.folderId = f.folder.id;
        r.localPath = path;
        r.fileName = QFileInfo(path).fileName();
        r.sizeBytes = 10;
        r.id = UploadLedger::ledgerId(f.folder.id, path, 10, std::nullopt);
        r.status = QStringLiteral("success");
        return r;
    }
    QStringList taskPaths()
    {
        QStringList paths;
        for (const SyncTask& t : f.app.model().tasks())
            paths.append(t.localPath);
        return paths;
    }
    // Declared before the fixture: the defaults file's writer reports to it until the model ends.
    SettingWrites writes;
    BrowserFixture f;
};

TEST_F(BrowserActions, UploadSelectedQueuesVideosAtAnyDepthOnce)
{
    f.write("show/ep1.mp4");
    f.write("show/s2/ep2.mkv");
    f.write("show/s2/deeper/ep3.ts");
    f.write("show/cover.jpg");
    f.write("Clip.MOV");
    f.write("still.png");
    FileBrowserState& s = f.start();
    s.selectOnly(f.path("show"));
    await(f.actions().enqueueSelected(false));
    EXPECT_EQ(status(), QStringLiteral("已加入 3 个上传任务"));
    EXPECT_EQ(f.switched, 1);
    EXPECT_EQ(tasksFor(f.path("show/s2/deeper/ep3.ts")), 1);

    await(f.actions().enqueueSelected(false));
    EXPECT_EQ(status(), QStringLiteral("没有可上传的新视频"));
    EXPECT_EQ(f.switched, 1);

    // The suffix test ignores case; an image is skipped.
    s.selectOnly(f.path("Clip.MOV"));
    s.click(f.path("still.png"), Qt::ControlModifier);
    await(f.actions().enqueueSelected(false));
    EXPECT_EQ(status(), QStringLiteral("已加入 1 个上传任务"));
    EXPECT_EQ(tasksFor(f.path("Clip.MOV")), 1);
    EXPECT_EQ(tasksFor(f.path("still.png")), 0);

    // Forced: one video that has a task counts once.
    s.selectOnly(f.path("Clip.MOV"));
    await(f.actions().enqueueSelected(true));
    EXPECT_EQ(status(), QStringLiteral("已强制重传 1 个视频"));
    EXPECT_EQ(tasksFor(f.path("Clip.MOV")), 1);
    EXPECT_TRUE(f.app.model().localUploadTask(f.path("Clip.MOV"), f.folder.id)->force);
    EXPECT_EQ(f.switched, 3);
}

TEST_F(BrowserActions, AMissingSelectedFileIsDroppedNotQueued)
{
    f.write("gone.mp4");
    f.write("here.mp4");
    FileBrowserState& s = f.start();
    s.selectOnly(f.path("gone.mp4"));
    s.click(f.path("here.mp4"), Qt::ControlModifier);
    ASSERT_TRUE(QFile::remove(f.path("gone.mp4")));
    await(f.actions().enqueueSelected(false));
    EXPECT_EQ(status(), QStringLiteral("已加入 1 个上传任务"));
    EXPECT_EQ(tasksFor(f.path("gone.mp4")), 0);
    EXPECT_EQ(s.selection().paths(), QStringList{f.path("here.mp4")});
    // The model was never asked to queue a missing file, so it raised no alert.
    EXPECT_FALSE(f.app.model().errorMessage());
}

TEST_F(BrowserActions, RenameReportsBadNamesAndClashesAndFollowsTheSelection)
{
    f.write("a.mp4", 11);
    f.write("b.mp4", 22);
    FileBrowserState& s = f.start();
    const LocalFileEntry a = f.entry("a.mp4");
    s.selectOnly(a.path);

    await(f.actions().commitRename(a, "   "));
    EXPECT_EQ(status(), QStringLiteral("文件名无效"));
    // Onto an existing name: refused, and neither file changes.
    await(f.actions().commitRename(a, "b.mp4"));
    EXPECT_TRUE(status().startsWith(QStringLiteral("无法重命名")));
    EXPECT_EQ(QFileInfo(f.path("a.mp4")).size(), 11);
    EXPECT_EQ(QFileInfo(f.path("b.mp4")).size(), 22);
    EXPECT_EQ(s.selection().paths(), QStringList{a.path});

    await(f.actions().commitRename(a, "  新名字.mp4 "));
    EXPECT_EQ(status(), QStringLiteral("已重命名"));
    EXPECT_TRUE(QFileInfo::exists(f.path("新名字.mp4")));
    EXPECT_EQ(s.selection().paths(), QStringList{f.path("新名字.mp4")});
    EXPECT_TRUE(s.findEntry(f.path("新名字.mp4")));
}

TEST_F(BrowserActions, NewFolderGoesIntoTheDirectoryShown)
{
    f.mkdir("season1");
    FileBrowserState& s = f.start();
    s.setFocusRelativePath("season1");
    await(f.actions().commitNewFolder("花絮"));
    EXPECT_EQ(status(), QStringLiteral("已创建文件夹"));
    EXPECT_TRUE(QFileInfo(f.path("season1/花絮")).isDir());
    ASSERT_EQ(s.focusEntries().size(), 1);
    EXPECT_EQ(s.focusEntries()[0].name, QStringLiteral("花絮"));
    await(f.actions().commitNewFolder(" "));
    EXPECT_EQ(status(), QStringLiteral("名称无效"));
}

TEST_F(BrowserActions, TrashOfAFolderWithSomethingInsideItSucceeds)
{
    f.write("show/ep1.mp4");
    f.write("keep.mp4");
    FileBrowserState& s = f.start({}, {});
    s.toggleExpand(f.entry("show"));
    s.selectOnly(f.path("show"));
    s.click(f.path("show/ep1.mp4"), Qt::ControlModifier);
    await(f.actions().commitTrash());
    EXPECT_EQ(status(), QStringLiteral("已移到回收站"));
    EXPECT_TRUE(s.selection().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(f.path("show")));
    EXPECT_TRUE(QFileInfo::exists(f.app.dir.filePath("home/.local/share/Trash/files/show/ep1.mp4")));
    EXPECT_EQ(f.rowNames(), QStringList{"keep.mp4"});
}

TEST_F(BrowserActions, AFailedTrashKeepsOnlyWhatIsStillThere)
{
    f.write("first.mp4");
    f.write("second.mp4");
    FileBrowserState& s = f.start();
    s.selectOnly(f.path("first.mp4"));
    s.click(f.path("second.mp4"), Qt::ControlModifier);
    // The second item goes away behind the browser's back, so trashing it fails after the first
    // went.
    ASSERT_TRUE(QFile::remove(f.path("second.mp4")));
    await(f.actions().commitTrash());
    EXPECT_TRUE(status().startsWith(QStringLiteral("无法移到回收站")));
    EXPECT_FALSE(QFileInfo::exists(f.path("first.mp4")));
    // Both paths are gone now: neither stays selected, and the listing no longer shows them.
    EXPECT_TRUE(s.selection().isEmpty());
    EXPECT_TRUE(f.rowNames().isEmpty());
}

TEST_F(BrowserActions, EntryActionsReportAndSwitch)
{
    f.write("show/a.mp4");
    f.write("show/b/c.mp4");
    f.write("show/b/d.mov");
    f.mkdir("nothing");
    f.write("nothing/readme.txt");
    f.write("queued.mp4");
    FileBrowserState& s = f.start();

    await(f.actions().forceFolder(f.entry("show")));
    EXPECT_EQ(status(), QStringLiteral("已强制重传 3 个视频"));
    EXPECT_EQ(f.switched, 1);
    await(f.actions().enqueueFolder(f.entry("show")));
    EXPECT_EQ(status(), QStringLiteral("没有可新加入的视频"));
    EXPECT_EQ(f.switched, 1);
    await(f.actions().forceFolder(f.entry("nothing")));
    EXPECT_EQ(status(), QStringLiteral("目录内没有视频"));
    EXPECT_EQ(f.switched, 1);

    // The row button stays on the browser; the menu item switches even when the task exists.
    await(f.actions().enqueueVideo(f.entry("queued.mp4"), false));
    EXPECT_EQ(status(), QStringLiteral("已加入上传队列"));
    EXPECT_EQ(f.switched, 1);
    await(f.actions().enqueueVideo(f.entry("queued.mp4"), true));
    EXPECT_EQ(status(), QStringLiteral("任务已存在"));
    EXPECT_EQ(f.switched, 2);
    await(f.actions().forceVideo(f.entry("queued.mp4")));
    EXPECT_EQ(status(), QStringLiteral("已强制重传"));
    EXPECT_EQ(f.switched, 3);

    // A row whose file went away since the listing queues nothing and raises no model alert.
    f.write("late.mp4");
    s.reloadRoot();
    const LocalFileEntry late = f.entry("late.mp4");
    ASSERT_TRUE(QFile::remove(late.path));
    await(f.actions().enqueueVideo(late, false));
    EXPECT_EQ(status(), QStringLiteral("文件已不存在：late.mp4"));
    await(f.actions().forceVideo(late));
    EXPECT_EQ(status(), QStringLiteral("文件已不存在：late.mp4"));
    EXPECT_EQ(tasksFor(late.path), 0);
    EXPECT_FALSE(f.app.model().errorMessage());

    // A row listed from a name that is not UTF-8 is there, but no path reaches it: the alert says
    // why, naming its folder, as the scan's does.
    const QByteArray raw = QFile::encodeName(f.path(QStringLiteral("show"))) + "/caf\xe9.mp4";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    LocalFileEntry unnamable;
    unnamable.path = QFile::decodeName(raw);
    unnamable.name = QFileInfo(unnamable.path).fileName();
    unnamable.kind = LocalFileEntry::Kind::video;
    for (bool force : {false, true}) {
        f.app.model().setErrorMessage(std::nullopt);
        if (force)
            await(f.actions().forceVideo(unnamable));
        else
            await(f.actions().enqueueVideo(unnamable, false));
        const QString alert = f.app.model().errorMessage().value_or(QString());
        EXPECT_TRUE(alert.contains(QStringLiteral("不是有效的 UTF-8"))) << alert.toStdString();
        EXPECT_TRUE(alert.contains(QStringLiteral("show」"))) << alert.toStdString();
        EXPECT_EQ(tasksFor(unnamable.path), 0);
    }
}

TEST_F(BrowserActions, AFolderIsWalkedOffTheWindowAndQueuedInOneStep)
{
    // Three directories of videos, listed in an order natural sorting changes ("10" after "9").
    QStringList videos;
    for (const QString& dir : {QStringLiteral("show/s1"), QStringLiteral("show/s2"), QStringLiteral("show/s10")}) {
        for (const QString& name : {QStringLiteral("e9.mp4"), QStringLiteral("e10.mp4"), QStringLiteral("e1.mkv")})
            videos.append(f.write(dir + u'/' + name));
        f.write(dir + QStringLiteral("/cover.jpg"));
    }
    // The walk's order, which is the order the videos are queued in.
    const QStringList walked = {f.path("show/s1/e1.mkv"),  f.path("show/s1/e9.mp4"),  f.path("show/s1/e10.mp4"),
                                f.path("show/s2/e1.mkv"),  f.path("show/s2/e9.mp4"),  f.path("show/s2/e10.mp4"),
                                f.path("show/s10/e1.mkv"), f.path("show/s10/e9.mp4"), f.path("show/s10/e10.mp4")};
    const QString other = f.write("other.mp4");
    SyncTask older;
    older.id = QUuid::createUuid();
    older.folderId = f.folder.id;
    older.localPath = other;
    older.fileName = QStringLiteral("other.mp4");
    older.status = SyncTaskStatus::success;
    QList<LocalUploadRecord> records;
    for (const QString& video : videos)
        records.append(recordFor(video));
    f.app.defaultsWriter = writes.writer();
    f.start({older}, records);
    writes.restart(f.app.defaults());

    struct Case {
        const char* name;
        bool force;
        QString status;
        int settingWrites;
    };
    // Plain queueing clears the ledger's records of what it queues and saves it once; forced
    // queueing then queues the same videos again in place, with no record left to clear.
    for (const Case& c : {Case{"plain", false, QStringLiteral("已加入 9 个上传任务"), 1},
                          Case{"forced", true, QStringLiteral("已强制重传 9 个视频"), 0}}) {
        SCOPED_TRACE(c.name);
        const QStringList before = taskPaths();
        if (c.force)
            f.actions().forceFolder(directory("show"));
        else
            f.actions().enqueueFolder(directory("show"));
        // The call returns before the folder was read: nothing has changed yet.
        EXPECT_EQ(taskPaths(), before);
        ASSERT_TRUE(waitUntil([&] { return status() == c.status; }));
        // The ledger goes to the writer thread in the step that answered; the task list waits
        // for its delay, which needs the event loop.
        f.app.defaults().waitForWrites();
        EXPECT_EQ(writes.count(), c.settingWrites);

        // Newest first: the last video queued leads, the older task stays behind them.
        QStringList expected(walked.rbegin(), walked.rend());
        expected.append(other);
        EXPECT_EQ(taskPaths(), expected);
        for (const SyncTask& t : f.app.model().tasks()) {
            if (t.localPath == other)
                continue;
            EXPECT_EQ(t.force, c.force) << qPrintable(t.localPath);
            // The directory's only image is the cover of each of its videos.
            EXPECT_EQ(t.coverLocalPath, QFileInfo(t.localPath).absolutePath() + QStringLiteral("/cover.jpg"));
            EXPECT_EQ(t.logs.size(), c.force ? 1 : 0);
        }
        EXPECT_TRUE(f.app.model().uploadRecords().isEmpty());
        writes.restart(f.app.defaults());
    }
    for (const SyncTask& t : f.app.model().tasks()) {
        if (t.localPath != other) {
            EXPECT_EQ(t.logs.last().message, QStringLiteral("强制重传：已清台账，重新排队"));
        }
    }
    EXPECT_EQ(f.switched, 2);
}

TEST_F(BrowserActions, ASelectionGoesToTheTrashOffTheWindowAndTheLedgerIsSavedOnce)
{
    QList<SyncTask> tasks;
    QList<LocalUploadRecord> records;
    FileBrowserState* s = nullptr;
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        const QString path = f.write(QStringLiteral("clip%1.mp4").arg(i));
        paths.append(path);
        SyncTask t;
        t.id = QUuid::createUuid();
        t.folderId = f.folder.id;
        t.localPath = path;
        t.fileName = QFileInfo(path).fileName();
        t.status = SyncTaskStatus::success;
        tasks.append(t);
        records.append(recordFor(path));
    }
    const QString kept = f.write("kept.mp4");
    f.app.defaultsWriter = writes.writer();
    s = &f.start(tasks, records);
    for (const QString& path : paths)
        s->click(path, Qt::ControlModifier, paths);
    ASSERT_EQ(s->selection().size(), paths.size());
    writes.restart(f.app.defaults());

    f.actions().commitTrash();
    // The model changes only once the files went, on the walker thread.
    EXPECT_EQ(f.app.model().tasks().size(), tasks.size());
    ASSERT_TRUE(waitUntil([&] { return status() == QStringLiteral("已移到回收站"); }));
    EXPECT_TRUE(f.app.model().tasks().isEmpty());
    EXPECT_TRUE(f.app.model().uploadRecords().isEmpty());
    f.app.defaults().waitForWrites();
    EXPECT_EQ(writes.count(), 1);
    EXPECT_TRUE(s->selection().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(kept));
    for (const QString& path : paths)
        EXPECT_FALSE(QFileInfo::exists(path)) << qPrintable(path);
}

} // namespace
} // namespace quillmer::test
