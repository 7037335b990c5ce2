/*
 * Checks the words, colours, path hints and actions a task row shows, as functions of a SyncTask's
 * fields. Each test builds a task with makeTask, changes the fields that matter and calls the
 * functions directly, so no widget or event loop is involved. Tables hold the complete expected
 * result for each case, and a changed label, button or order has to be changed here as well.
 */
#include "ui/kit/taskRowText.h"
#include "system/maskedFileName.h"
#include "taskFactory.h"
#include "ui/kit/uiTone.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using test::makeTask;
using namespace TaskRowText;

// One task is reused throughout, so the order of the steps counts: the paused flag stays set
// through the first loop and is cleared before the table of plain statuses.
TEST(TaskRowTextTest, StatusLabelAndTone)
{
    SyncTask t = makeTask(QStringLiteral("a.mp4"), SyncTaskStatus::uploading);
    t.paused = true;
    // The flag names it paused; the colour follows the status alone.
    EXPECT_EQ(statusLabel(t), QStringLiteral("已暂停"));
    EXPECT_EQ(statusTone(t), UiTone::Role::accent);
    // A video the node holds is a success, whatever a late pause left in the flag.
    for (const auto& [status, text] :
         {std::pair{SyncTaskStatus::success, "成功"}, std::pair{SyncTaskStatus::skipped, "秒传"}}) {
        t.status = status;
        // The pairs hold narrow UTF-8 literals, which have to be decoded before they can be
        // compared with a QString.
        EXPECT_EQ(statusLabel(t), QString::fromUtf8(text));
        EXPECT_EQ(statusTone(t), UiTone::Role::green);
    }
    // From here the label comes from the status alone. The table's last entry shows that the
    // paused status yields the same text the flag gave an uploading task.
    t.paused = false;
    const QList<std::pair<SyncTaskStatus, QString>> labels{
        {SyncTaskStatus::waiting, "等待"},      {SyncTaskStatus::hashing, "算hash"},
        {SyncTaskStatus::skipped, "秒传"},      {SyncTaskStatus::success, "成功"},
        {SyncTaskStatus::failed, "失败"},       {SyncTaskStatus::verifying, "校验中"},
        {SyncTaskStatus::finalizing, "落盘中"}, {SyncTaskStatus::paused, "已暂停"}};
    for (const auto& [status, text] : labels) {
        t.status = status;
        EXPECT_EQ(statusLabel(t), text);
    }
}

// The hint is the file's directory with the folder's root taken off: "/a/show/s1/e1/x.mp4" under
// "/a/show" leaves "s1/e1". A file directly in the root has no hint, and one outside it shows its
// whole directory.
TEST(TaskRowTextTest, RelativePathHintComparesWholeComponents)
{
    SyncFolder folder;
    folder.id = QUuid::createUuid();
    folder.pathDisplay = QStringLiteral("/a/show");
    struct Case {
        QString path;
        std::optional<QString> hint;
    };
    const QList<Case> cases{
        {"/a/show/x.mp4", std::nullopt},
        {"/a/show/s1/e1/x.mp4", QStringLiteral("s1/e1")},
        // A sibling folder sharing the root's spelling is outside it, not the hint "2".
        {"/a/show2/x.mp4", QStringLiteral("/a/show2")},
        {"/b/elsewhere/x.mp4", QStringLiteral("/b/elsewhere")},
    };
    for (const Case& c : cases) {
        SyncTask t = makeTask(QStringLiteral("x.mp4"));
        // The folder is looked up by this id, so it must match for the root to be compared at all.
        t.folderId = folder.id;
        t.localPath = c.path;
        EXPECT_EQ(relativePathHint(t, {folder}), c.hint) << c.path.toStdString();
    }
    // A root stored without its leading slash: the rest after "/" and the root, as it stands.
    folder.pathDisplay = QStringLiteral("a/show/");
    SyncTask t = makeTask(QStringLiteral("x.mp4"));
    t.folderId = folder.id;
    t.localPath = QStringLiteral("/a/show/s1/x.mp4");
    // The directory "/a/show/s1" less "/a/show" leaves "/s1", keeping the slash that the absolute
    // root above drops.
    EXPECT_EQ(relativePathHint(t, {folder}), QStringLiteral("/s1"));
    t.localPath = QStringLiteral("/a/show2/x.mp4");
    // Whole components count for this spelling too; cutting a bare prefix would leave "2".
    EXPECT_EQ(relativePathHint(t, {folder}), QStringLiteral("/a/show2"));
    // The task's folder is gone.
    t.folderId = QUuid::createUuid();
    // Only the id changed, so the missing hint comes from the failed lookup: without a folder
    // there is no fallback to the full directory.
    EXPECT_EQ(relativePathHint(t, {folder}), std::nullopt);
}

TEST(TaskRowTextTest, HoverButtonsAndMenuPerState)
{
    using A = Action;
    struct Case {
        const char* what;
        SyncTaskStatus status;
        bool paused;
        QList<A> hover;
        // An empty optional stands for a separator between groups of actions.
        QList<std::optional<A>> menu;
    };
    const std::optional<A> sep;
    // The flag and the status act separately: a skipped task with the flag set still offers resume
    // in both lists, and its status still adds changeCover to the menu.
    const QList<Case> cases{
        {"failed: resume on hover, neither in the menu",
         SyncTaskStatus::failed,
         false,
         {A::preview, A::resume, A::cancel, A::forceReupload, A::openDetail},
         {A::preview, A::openDetail, A::openSidePanel, sep, A::cancel, A::forceReupload, sep, A::reveal}},
        {"paused flag while uploading",
         SyncTaskStatus::uploading,
         true,
         {A::preview, A::resume, A::cancel, A::forceReupload, A::openDetail},
         {A::preview, A::openDetail, A::openSidePanel, sep, A::resume, A::cancel, A::forceReupload, sep, A::reveal}},
        {"uploading",
         SyncTaskStatus::uploading,
         false,
         {A::preview, A::pause, A::cancel, A::forceReupload, A::openDetail},
         {A::preview, A::openDetail, A::openSidePanel, sep, A::pause, A::cancel, A::forceReupload, sep, A::reveal}},
        {"success: change cover, no pause",
         SyncTaskStatus::success,
         false,
         {A::preview, A::cancel, A::forceReupload, A::openDetail},
         {A::preview, A::openDetail, A::openSidePanel, A::changeCover, sep, A::cancel, A::forceReupload, sep,
          A::reveal}},
        {"skipped and paused",
         SyncTaskStatus::skipped,
         true,
         {A::preview, A::resume, A::cancel, A::forceReupload, A::openDetail},
         {A::preview, A::openDetail, A::openSidePanel, A::changeCover, sep, A::resume, A::cancel, A::forceReupload, sep,
          A::reveal}},
    };
    for (const Case& c : cases) {
        SyncTask t = makeTask(QStringLiteral("a.mp4"), c.status);
        t.paused = c.paused;
        // List equality covers order and length, so a moved or extra button fails as well as a
        // missing one.
        EXPECT_EQ(hoverActions(t), c.hover) << c.what;
        EXPECT_EQ(contextMenu(t), c.menu) << c.what;
    }
    EXPECT_EQ(menuTitle(A::reveal), QStringLiteral("在文件管理器中显示"));
    // The same action has a shorter title on the hover button than in the menu.
    EXPECT_EQ(hoverTitle(A::resume), QStringLiteral("继续"));
    EXPECT_EQ(menuTitle(A::resume), QStringLiteral("继续上传"));
}

TEST(TaskRowTextTest, CoverPresenceAndMaskedNames)
{
    SyncTask t = makeTask(QStringLiteral("a.mp4"));
    EXPECT_EQ(fileCountText(t), QStringLiteral("共1个文件 · 点开勾选"));
    // Assigning a null path still counts as having no cover.
    t.coverLocalPath = QString();
    EXPECT_FALSE(t.hasCover());
    t.coverLocalPath = QStringLiteral("/c.jpg");
    // The cover counts as a file beside the video, hence two.
    EXPECT_EQ(fileCountText(t), QStringLiteral("共2个文件 · 点开勾选"));
    // The mask has eight bullets whatever the name's length: nine characters before ".mp4" and the
    // six of "README" give the same run, so the length isn't revealed. The extension stays
    // readable, and a name without one gets nothing appended.
    const QString bullets(8, QChar(0x2022));
    EXPECT_EQ(maskedFileName(QStringLiteral("第一集 很长的名字.mp4")), bullets + QStringLiteral(".mp4"));
    EXPECT_EQ(maskedFileName(QStringLiteral("README")), bullets);
}

} // namespace
} // namespace quillmer
