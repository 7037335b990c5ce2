// The browser's file operations on real files and a real model: queueing, rename, new folder,
// Trash (on the fixtures' own file system), with what the status line and the selection show.
#include "browserFixture.h"

#include "app/appModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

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
    f.actions().enqueueSelected(false);
    EXPECT_EQ(status(), QStringLiteral("已加入 3 个上传任务"));
    EXPECT_EQ(f.switched, 1);
    EXPECT_EQ(tasksFor(f.path("show/s2/deeper/ep3.ts")), 1);

    f.actions().enqueueSelected(false);
    EXPECT_EQ(status(), QStringLiteral("没有可上传的新视频"));
    EXPECT_EQ(f.switched, 1);

    // The suffix test ignores case; an image is skipped.
    s.selectOnly(f.path("Clip.MOV"));
    s.click(f.path("still.png"), Qt::ControlModifier);
    f.actions().enqueueSelected(false);
    EXPECT_EQ(status(), QStringLiteral("已加入 1 个上传任务"));
    EXPECT_EQ(tasksFor(f.path("Clip.MOV")), 1);
    EXPECT_EQ(tasksFor(f.path("still.png")), 0);

    // Forced: one video that has a task counts once.
    s.selectOnly(f.path("Clip.MOV"));
    f.actions().enqueueSelected(true);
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
    f.actions().enqueueSelected(false);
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

    f.actions().commitRename(a, "   ");
    EXPECT_EQ(status(), QStringLiteral("文件名无效"));
    // Onto an existing name: refused, and neither file changes.
    f.actions().commitRename(a, "b.mp4");
    EXPECT_TRUE(status().startsWith(QStringLiteral("无法重命名")));
    EXPECT_EQ(QFileInfo(f.path("a.mp4")).size(), 11);
    EXPECT_EQ(QFileInfo(f.path("b.mp4")).size(), 22);
    EXPECT_EQ(s.selection().paths(), QStringList{a.path});

    f.actions().commitRename(a, "  新名字.mp4 ");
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
    f.actions().commitNewFolder("花絮");
    EXPECT_EQ(status(), QStringLiteral("已创建文件夹"));
    EXPECT_TRUE(QFileInfo(f.path("season1/花絮")).isDir());
    ASSERT_EQ(s.focusEntries().size(), 1);
    EXPECT_EQ(s.focusEntries()[0].name, QStringLiteral("花絮"));
    f.actions().commitNewFolder(" ");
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
    f.actions().commitTrash();
    EXPECT_EQ(status(), QStringLiteral("已移到废纸篓"));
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
    f.actions().commitTrash();
    EXPECT_TRUE(status().startsWith(QStringLiteral("无法移到废纸篓")));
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

    f.actions().forceFolder(f.entry("show"));
    EXPECT_EQ(status(), QStringLiteral("已强制重传 3 个视频"));
    EXPECT_EQ(f.switched, 1);
    f.actions().enqueueFolder(f.entry("show"));
    EXPECT_EQ(status(), QStringLiteral("没有可新加入的视频"));
    EXPECT_EQ(f.switched, 1);
    f.actions().forceFolder(f.entry("nothing"));
    EXPECT_EQ(status(), QStringLiteral("目录内没有视频"));
    EXPECT_EQ(f.switched, 1);

    // The row button stays on the browser; the menu item switches even when the task exists.
    f.actions().enqueueVideo(f.entry("queued.mp4"), false);
    EXPECT_EQ(status(), QStringLiteral("已加入上传队列"));
    EXPECT_EQ(f.switched, 1);
    f.actions().enqueueVideo(f.entry("queued.mp4"), true);
    EXPECT_EQ(status(), QStringLiteral("任务已存在"));
    EXPECT_EQ(f.switched, 2);
    f.actions().forceVideo(f.entry("queued.mp4"));
    EXPECT_EQ(status(), QStringLiteral("已强制重传"));
    EXPECT_EQ(f.switched, 3);

    // A row whose file went away since the listing queues nothing and raises no model alert.
    f.write("late.mp4");
    s.reloadRoot();
    const LocalFileEntry late = f.entry("late.mp4");
    ASSERT_TRUE(QFile::remove(late.path));
    f.actions().enqueueVideo(late, false);
    EXPECT_EQ(status(), QStringLiteral("文件已不存在：late.mp4"));
    f.actions().forceVideo(late);
    EXPECT_EQ(status(), QStringLiteral("文件已不存在：late.mp4"));
    EXPECT_EQ(tasksFor(late.path), 0);
    EXPECT_FALSE(f.app.model().errorMessage());
}

} // namespace
} // namespace quillmer::test
