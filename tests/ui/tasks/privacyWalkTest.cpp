// Privacy mode over the task screens: with it on, no task's file or cover name shows anywhere in
// the workspace (list and gallery), its side panel or the detail sheet (texts, tooltips,
// accessible names and descriptions); switching it on while each is open masks them at once.

#include "support/shownTexts.h"
#include "ui/kit/mediaPreview.h"
#include "ui/kit/filePreviewDialog.h"
#include "ui/kit/pathThumbnail.h"
#include "ui/kit/shellSettings.h"
#include "ui/tasks/taskAssetInspector.h"
#include "ui/tasks/taskDetailView.h"
#include "workspaceFixture.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

// The file names, the directory below the folder and the folder's own name ("节目").
const QStringList secrets{QStringLiteral("机密旅程"), QStringLiteral("机密封面"), QStringLiteral("机密目录"),
                          QStringLiteral("节目")};

// A task whose video and cover are both named with a secret, in a secret directory, failed with
// errors that name its files as the engine's do. The files are not there, so no thumbnail starts
// a video decoder in this executable.
SyncTask secretTask(test::WorkspaceFixture& f)
{
    SyncTask t = test::makeTask(QStringLiteral("机密旅程.mp4"), SyncTaskStatus::failed, 1000, 0, 0, f.folder.id);
    t.localPath = f.folder.pathDisplay + QStringLiteral("/机密目录/机密旅程.mp4");
    t.coverFileName = QStringLiteral("机密封面.jpg");
    t.coverLocalPath = f.folder.pathDisplay + QStringLiteral("/机密目录/机密封面.jpg");
    t.error = QStringLiteral("无法读取文件“") + t.localPath + QStringLiteral("”：权限不够");
    t.coverStatus = CoverAssetStatus::failed;
    t.coverError = QStringLiteral("封面 机密封面.jpg 上传失败：节点拒绝");
    return t;
}

void setPrivacy(AppModel& model, bool on)
{
    ShellSettings::setPrivacyMode(model.defaults(), on);
    model.announceSettingsChanged();
}

QString joined(const QStringList& texts)
{
    return texts.join(QStringLiteral(" | "));
}

TEST(PrivacyWalk, NoTaskScreenShowsAFileNameInPrivacyMode)
{
    test::WorkspaceFixture f;
    const SyncTask t = secretTask(f);
    TaskWorkspaceView& v = f.start({t}, f.folder.id);
    AppModel& model = f.app.model();

    // The walk sees the names while privacy mode is off, so finding none later means something.
    EXPECT_FALSE(test::textsHolding(v, secrets).isEmpty());

    // The workspace, as its host does: the view is told, the panels read the setting.
    setPrivacy(model, true);
    v.setPrivacyMode(true);
    for (const QString& mode : {QStringLiteral("list"), QStringLiteral("gallery")}) {
        v.setListMode(mode);
        QCoreApplication::processEvents();
        EXPECT_EQ(joined(test::textsHolding(v, secrets)), QString()) << mode.toStdString();
    }
    v.setListMode(QStringLiteral("list"));

    // The side panel and the detail sheet, opened in privacy mode.
    v.runAction(TaskRowText::Action::openSidePanel, t.id);
    auto* inspector = v.findChild<TaskAssetInspector*>();
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(joined(test::textsHolding(*inspector, secrets)), QString());
    TaskDetailView detail(model, t.id);
    detail.resize(720, 900);
    detail.show();
    EXPECT_EQ(joined(test::textsHolding(detail, secrets)), QString());

    // Switched off and on again while both are open: names back, then masked at once.
    setPrivacy(model, false);
    EXPECT_FALSE(test::textsHolding(detail, secrets).isEmpty());
    EXPECT_FALSE(test::textsHolding(*inspector, secrets).isEmpty());
    setPrivacy(model, true);
    EXPECT_EQ(joined(test::textsHolding(detail, secrets)), QString());
    EXPECT_EQ(joined(test::textsHolding(*inspector, secrets)), QString());
}

// The preview dialog for files the viewer does not show masks the name and the folder's own name
// while privacy mode is on, also when the setting changes while it is open.
TEST(PrivacyWalk, ThePreviewDialogFollowsPrivacyMode)
{
    test::WorkspaceFixture f;
    const QString notes = f.app.writeFile(QStringLiteral("机密旅程/机密旅程.txt"), 40);
    const QString other = f.app.writeFile(QStringLiteral("机密旅程/机密封面.pdf"), 40);
    AppModel& model = f.app.makeModel();
    QWidget parent;
    MediaPreview::setModel(&model);
    MediaPreview::present(QStringList{notes, other}, &parent);
    // The files are looked at off the GUI thread, the dialog's facts read there too.
    FilePreviewDialog* dialog = nullptr;
    const auto factsShown = [&] {
        auto* facts = dialog ? dialog->findChild<QLabel*>(QStringLiteral("previewFacts")) : nullptr;
        return facts && !facts->text().isEmpty();
    };
    ASSERT_TRUE(test::waitUntil([&] {
        dialog = parent.findChild<FilePreviewDialog*>();
        return factsShown();
    }));
    EXPECT_FALSE(test::textsHolding(*dialog, secrets).isEmpty());

    setPrivacy(model, true);
    EXPECT_EQ(joined(test::textsHolding(*dialog, secrets)), QString());
    // Still masked for the next files it is given.
    MediaPreview::present(QStringList{other}, &parent);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->paths() == QStringList{other} && factsShown(); }));
    EXPECT_EQ(joined(test::textsHolding(*dialog, secrets)), QString());
    setPrivacy(model, false);
    EXPECT_FALSE(test::textsHolding(*dialog, secrets).isEmpty());
    MediaPreview::setModel(nullptr);
    dialog->close();
}

// A path thumbnail in privacy mode names what the tile stands for, as the placeholder tile does.
TEST(PrivacyWalk, APathThumbnailSaysWhyItShowsNoPicture)
{
    MediaThumbnailLoader loader;
    PathThumbnail thumb(loader, 56);
    thumb.setFile(QStringLiteral("/nowhere/机密旅程.mp4"), true);
    EXPECT_TRUE(thumb.toolTip().contains(QStringLiteral("预览")));
    thumb.setPrivacy(true);
    EXPECT_EQ(thumb.toolTip(), QStringLiteral("脱敏模式：点击可播放"));
    thumb.setFile(QStringLiteral("/nowhere/机密封面.jpg"), false);
    EXPECT_EQ(thumb.toolTip(), QStringLiteral("脱敏模式：不显示图片"));
    thumb.setPrivacy(false);
    EXPECT_TRUE(thumb.toolTip().contains(QStringLiteral("预览")));
}

} // namespace
} // namespace quillmer
