// Privacy mode over the task screens: with it on, no task's file or cover name, directory or
// folder name shows anywhere in the workspace (list and gallery), its side panel or the detail
// sheet (texts, painted texts, accessible names and descriptions) until the pointer rests on it:
// the real names are the tooltips. Switching it on while each is open masks them at once.

#include "support/shownTexts.h"
#include "ui/kit/copyHint.h"
#include "ui/kit/filePreviewDialog.h"
#include "ui/kit/mediaPreview.h"
#include "ui/kit/pathThumbnail.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/shellSettings.h"
#include "ui/kit/thumbnailSource.h"
#include "ui/tasks/taskAssetInspector.h"
#include "ui/tasks/taskCardDelegate.h"
#include "ui/tasks/taskDetailView.h"
#include "ui/tasks/taskItemView.h"
#include "ui/tasks/taskListModel.h"
#include "ui/tasks/taskRowDelegate.h"
#include "workspaceFixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QToolTip>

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
    // Resolved into a series titled after the folder, as a series is unless the user names it.
    t.assetNo = QStringLiteral("A-7");
    t.seriesTitle = f.folder.name;
    t.episodeNo = 3;
    return t;
}

// Whether the tooltips of `window` show each of the real names and the path's directory.
void expectRealNamesInToolTips(QWidget& window, const QStringList& names)
{
    for (const QString& name : names)
        EXPECT_FALSE(test::toolTipsHolding(window, name).isEmpty()) << name.toStdString();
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

    // The workspace and the panels read the setting themselves.
    setPrivacy(model, true);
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
    // Pointing shows them: the names, the directory and the series' title are the tooltips.
    expectRealNamesInToolTips(detail, secrets);
    expectRealNamesInToolTips(*inspector,
                              {QStringLiteral("机密旅程"), QStringLiteral("机密封面"), QStringLiteral("机密目录")});

    // Switched off and on again while both are open: names back, then masked at once; a hint
    // said while the names showed (a reconciling's answer naming the series) is masked too.
    setPrivacy(model, false);
    EXPECT_FALSE(test::textsHolding(detail, secrets).isEmpty());
    EXPECT_FALSE(test::textsHolding(*inspector, secrets).isEmpty());
    detail.copyHint().set(QStringLiteral("对账：对账成功 · 短剧「节目」 第3集 · 机密旅程.mp4"));
    setPrivacy(model, true);
    EXPECT_EQ(joined(test::textsHolding(detail, secrets)), QString());
    EXPECT_EQ(joined(test::textsHolding(*inspector, secrets)), QString());
    EXPECT_TRUE(test::shownTexts(detail).contains(QStringLiteral("对账：对账成功 · 短剧「") + QString(8, QChar(0x2022))
                                                  + QStringLiteral("」 第3集 · ") + QString(8, QChar(0x2022))
                                                  + QStringLiteral(".mp4")));
}

// In privacy mode the list row's names have the real ones as tooltips, where the pointer rests.
TEST(PrivacyWalk, TheTaskRowShowsTheRealNamesWhereThePointerRests)
{
    test::WorkspaceFixture f;
    const SyncTask t = secretTask(f);
    TaskWorkspaceView& v = f.start({t}, f.folder.id);
    setPrivacy(f.app.model(), true);
    TaskItemView& list = v.listView();
    const QRect rect = list.visualRect(list.model()->index(0, 0));
    const TaskRowLayout l = TaskRowLayout::of(rect, list.font(), t, false);
    const auto tipAt = [&](QPoint at) {
        // A tooltip being hidden stays visible a moment: hidden at once, it is not taken for this one.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->inherits("QTipLabel"))
                top->hide();
        }
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &help);
        const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return tip;
    };
    EXPECT_TRUE(tipAt(l.name(list.font(), t, PrivacySource::of(f.app.model())).second.center())
                    .contains(QStringLiteral("机密旅程.mp4")));
    EXPECT_TRUE(tipAt(l.videoLine.topLeft() + QPoint(4, 2)).contains(QStringLiteral("机密旅程.mp4")));
    EXPECT_TRUE(tipAt(l.coverLine.topLeft() + QPoint(4, 2)).contains(QStringLiteral("机密封面.jpg")));
    setPrivacy(f.app.model(), false);
    EXPECT_EQ(tipAt(l.videoLine.topLeft() + QPoint(4, 2)), QString()) << "outside privacy mode nothing is hidden";
}

// In privacy mode the list row or gallery card under the pointer shows its names and directory
// in place, as painted (not only as tooltips), and leaving it masks them again; the rows and
// cards beside it stay masked, and screen readers get the masked names all along.
TEST(PrivacyWalk, PointingAtARowOrCardShowsItsNamesInPlace)
{
    test::WorkspaceFixture f;
    const SyncTask t = secretTask(f);
    SyncTask other = test::makeTask(QStringLiteral("旁边的.mp4"), SyncTaskStatus::waiting, 1000, 0, 0, f.folder.id);
    TaskWorkspaceView& v = f.start({t, other}, f.folder.id);
    setPrivacy(f.app.model(), true);
    const QString dots(8, QChar(0x2022));
    const QString maskedVideo = dots + QStringLiteral(".mp4");
    // What the view paints, joined: a card's name wraps onto two lines.
    const auto painted = [](TaskItemView& view) { return test::paintedTexts(view).join(QString()); };
    struct Case {
        QString mode;
        QStringList revealed;
    };
    const QList<Case> cases{
        {QStringLiteral("list"),
         {QStringLiteral("机密旅程.mp4"), QStringLiteral("机密封面.jpg"), QStringLiteral("机密目录")}},
        {QStringLiteral("gallery"), {QStringLiteral("机密旅程.mp4"), QStringLiteral("机密封面.jpg")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        v.setListMode(c.mode);
        QCoreApplication::processEvents();
        TaskItemView& view = c.mode == QStringLiteral("list") ? v.listView() : v.galleryView();
        const auto* model = static_cast<const TaskListModel*>(view.model());
        const QRect cell = view.visualRect(view.model()->index(model->rowOf(t.id), 0));
        ASSERT_FALSE(cell.isEmpty());
        ASSERT_EQ(joined(test::paintedTexts(view).filter(QStringLiteral("机密"))), QString());
        const int maskedBefore = painted(view).count(maskedVideo);
        ASSERT_GT(maskedBefore, 0);

        QTest::mouseMove(view.viewport(), cell.center());
        const auto showsAll = [&] {
            const QString now = painted(view);
            for (const QString& name : c.revealed) {
                if (!now.contains(name))
                    return false;
            }
            // The neighbour stays masked.
            return now.count(maskedVideo) < maskedBefore && !now.contains(QStringLiteral("旁边的"));
        };
        EXPECT_TRUE(QTest::qWaitFor(showsAll, 5000)) << painted(view).toStdString();
        EXPECT_EQ(joined(test::accessibleTexts(view).filter(QStringLiteral("机密"))), QString());

        // Off the card (below the last row, or off the view): masked again.
        QTest::mouseMove(view.viewport(), QPoint(view.viewport()->width() - 2, view.viewport()->height() - 2));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !painted(view).contains(QStringLiteral("机密")); }, 5000))
            << painted(view).toStdString();
        EXPECT_EQ(painted(view).count(maskedVideo), maskedBefore);
    }
}

// The pointer rests on the name of the second row or card while the rows move under it: a task
// comes into the list above it (it starts uploading, on the "进行中" tab), then the list sorts
// anew (a task touched goes first). Each time the task now under the pointer shows its name in
// place, and the one that moved away is masked again, as painted.
TEST(PrivacyWalk, TheRevealFollowsRowsThatMoveUnderARestingPointer)
{
    for (const QString& mode : {QStringLiteral("list"), QStringLiteral("gallery")}) {
        SCOPED_TRACE(mode.toStdString());
        test::WorkspaceFixture f;
        const QUuid folder = f.folder.id;
        const SyncTask a = test::makeTask(QStringLiteral("机密甲.mp4"), SyncTaskStatus::uploading, 1000, 0, 30, folder);
        const SyncTask b = test::makeTask(QStringLiteral("机密乙.mp4"), SyncTaskStatus::uploading, 1000, 0, 20, folder);
        const SyncTask c = test::makeTask(QStringLiteral("机密丙.mp4"), SyncTaskStatus::waiting, 1000, 0, 40, folder);
        TaskWorkspaceView& v = f.start({a, b, c}, folder);
        v.setStatusFilter(TaskStatusFilter::active);
        v.setListMode(mode);
        setPrivacy(f.app.model(), true);
        QCoreApplication::processEvents();
        TaskItemView& view = mode == QStringLiteral("list") ? v.listView() : v.galleryView();
        const auto* model = static_cast<const TaskListModel*>(view.model());
        ASSERT_EQ(model->rowOf(b.id), 1);
        const QRect cell = view.visualRect(model->index(1));
        const QPoint onName = mode == QStringLiteral("list")
            ? TaskRowLayout::of(cell, view.font(), b, true).nameLine.topLeft() + QPoint(24, 6)
            : TaskCardLayout::of(cell, view.font()).name.center();
        ASSERT_EQ(view.indexAt(onName).row(), 1);
        // The names painted in place, of the three.
        const auto revealed = [&] {
            const QString painted = test::paintedTexts(view).join(QString());
            QStringList out;
            for (const SyncTask* t : {&a, &b, &c}) {
                if (painted.contains(QFileInfo(t->fileName).completeBaseName()))
                    out.append(t->fileName);
            }
            return out;
        };
        const auto shows = [&](const SyncTask& t) {
            return QTest::qWaitFor([&] { return revealed() == QStringList{t.fileName}; }, 5000);
        };
        // In from elsewhere: a move to where an earlier test left the pointer moves nothing.
        QTest::mouseMove(view.viewport(), QPoint(1, 1));
        QTest::mouseMove(view.viewport(), onName);
        ASSERT_TRUE(shows(b)) << revealed().join(u',').toStdString();

        // Inserted above: the second row is now the one above it before.
        f.app.model().updateTask(c.id, [](SyncTask& t) { t.status = SyncTaskStatus::uploading; });
        ASSERT_EQ(model->rowOf(c.id), 0);
        ASSERT_EQ(model->rowOf(a.id), 1);
        EXPECT_TRUE(shows(a)) << revealed().join(u',').toStdString();

        // Sorted anew: the task touched goes first.
        f.app.model().updateTask(b.id, [](SyncTask& t) { t.updatedAt = t.updatedAt.addSecs(100); });
        ASSERT_EQ(model->rowOf(b.id), 0);
        ASSERT_EQ(model->rowOf(c.id), 1);
        EXPECT_TRUE(shows(c)) << revealed().join(u',').toStdString();
        EXPECT_EQ(v.viewState().hoveredTaskId, mode == QStringLiteral("list") ? std::optional(c.id) : std::nullopt)
            << "the hovered row is the one under the pointer";
    }
}

// Whether a label of `window` shows a picture whose middle is green (the desktop's thumbnail the
// preview dialog test makes).
bool showsGreenPicture(QWidget& window)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        const QPixmap picture = label->pixmap();
        if (picture.isNull())
            continue;
        const QColor middle = picture.toImage().pixelColor(picture.width() / 2, picture.height() / 2);
        if (middle.green() > 200 && middle.red() < 60 && middle.blue() < 60)
            return true;
    }
    return false;
}

// The preview dialog for files the viewer does not show (a Matroska video among them) masks the
// name and the folder's own name while privacy mode is on, also when the setting changes while
// it is open, and shows no picture of the file: not the desktop's thumbnail of a video's frame.
TEST(PrivacyWalk, ThePreviewDialogFollowsPrivacyMode)
{
    test::WorkspaceFixture f;
    const QString notes = f.app.writeFile(QStringLiteral("机密旅程/机密旅程.mkv"), 40);
    const QString other = f.app.writeFile(QStringLiteral("机密旅程/机密封面.pdf"), 40);
    // The desktop has a thumbnail of the video: green.
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    const QString cache = f.app.dir.filePath(QStringLiteral("cache"));
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
    const auto restoreCache = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", cacheBefore); });
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/thumbnails/normal")));
    QImage frame(128, 72, QImage::Format_ARGB32);
    frame.fill(Qt::green);
    frame.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(ThumbnailSource::desktopThumbnailUri(notes)));
    frame.setText(QStringLiteral("Thumb::MTime"), QString::number(QFileInfo(notes).lastModified().toSecsSinceEpoch()));
    ASSERT_TRUE(frame.save(cache + QStringLiteral("/thumbnails/normal/") + ThumbnailSource::desktopThumbnailName(notes),
                           "PNG"));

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
    EXPECT_TRUE(showsGreenPicture(*dialog)) << "the walk sees the desktop's thumbnail outside privacy mode";

    setPrivacy(model, true);
    EXPECT_EQ(joined(test::textsHolding(*dialog, secrets)), QString());
    EXPECT_FALSE(showsGreenPicture(*dialog));
    expectRealNamesInToolTips(*dialog, {QStringLiteral("机密旅程.mkv"), QStringLiteral("机密封面.pdf")});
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
    test::AppFixture app;
    AppModel& model = app.makeModel();
    MediaThumbnailLoader loader;
    PathThumbnail thumb(loader, 56, PrivacySource::of(model));
    thumb.setFile(QStringLiteral("/nowhere/机密旅程.mp4"), true);
    EXPECT_TRUE(thumb.toolTip().contains(QStringLiteral("预览")));
    setPrivacy(model, true);
    EXPECT_EQ(thumb.toolTip(), QStringLiteral("脱敏模式：点击可播放"));
    thumb.setFile(QStringLiteral("/nowhere/机密封面.jpg"), false);
    EXPECT_EQ(thumb.toolTip(), QStringLiteral("脱敏模式：不显示图片"));
    setPrivacy(model, false);
    EXPECT_TRUE(thumb.toolTip().contains(QStringLiteral("预览")));
}

} // namespace
} // namespace quillmer
