// Renders the file browser as a user sees it (tree with an expanded directory, selection, every
// upload state; light, dark and privacy) to PNG files for review: into $QUILLMER_SCREENS_DIR
// when set, else into a scratch folder.
#include "browserFixture.h"

#include "app/appModel.h"
#include "model/localStore.h"
#include "support/darkPalette.h"
#include "ui/files/localFileBrowserView.h"

#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

SyncTask task(const BrowserFixture& f, const QString& path, SyncTaskStatus status, qint64 size)
{
    SyncTask t;
    t.id = QUuid::createUuid();
    t.folderId = f.folder.id;
    t.localPath = path;
    t.fileName = path.section(u'/', -1);
    t.status = status;
    t.sizeBytes = size;
    t.updatedAt = QDateTime::currentDateTimeUtc();
    return t;
}

TEST(FileBrowserScreens, RenderTree)
{
    QString outDir = qEnvironmentVariable("QUILLMER_SCREENS_DIR");
    TempDir scratch;
    if (outDir.isEmpty())
        outDir = scratch.path();
    QDir().mkpath(outDir);

    BrowserFixture f;
    const QString longChinese = QStringLiteral(
        "第01集 在遥远的山那边有一座很古老的城市和一群很勇敢的年轻人（导演剪辑加长版）.mp4");
    const QString uploading = f.write(QStringLiteral("第一季/") + longChinese, 2'400'000);
    f.write(QStringLiteral("第一季/第02集.mp4"), 1'800'000);
    f.write(QStringLiteral("第一季/第02集.jpg"), 84'000);
    f.write(QStringLiteral("第一季/花絮/幕后.mp4"), 900);
    const QString failed = f.write(
        QStringLiteral("episode_01_final_master_REVISED_color_graded_2026-12-01_v7_export.mov"), 3'200'000);
    const QString done = f.write(QStringLiteral("城市夜景 延时摄影 4K.mp4"), 5'600'000);
    const QString ledger = f.write(QStringLiteral("family-trip.m4v"), 720'000);
    const QString queued = f.write(QStringLiteral("queued.mp4"), 1200);
    f.write(QStringLiteral("短片.mp4"), 64'000);
    f.write(QStringLiteral("poster.png"), 230'000);
    f.write(QStringLiteral("说明.txt"), 512);
    f.mkdir(QStringLiteral("空文件夹"));

    QList<SyncTask> tasks;
    SyncTask up = task(f, uploading, SyncTaskStatus::uploading, 2'400'000);
    up.receivedBytes = 888'000;
    up.speedBps = 12.5 * 1024 * 1024;
    tasks.append(up);
    SyncTask bad = task(f, failed, SyncTaskStatus::failed, 3'200'000);
    bad.error = QStringLiteral("节点拒绝：配额不足，请联系管理员扩容后重试");
    tasks.append(bad);
    SyncTask ok = task(f, done, SyncTaskStatus::success, 5'600'000);
    ok.receivedBytes = ok.sizeBytes;
    ok.assetNo = QStringLiteral("A20261212-0042");
    ok.distributeSummary = QStringLiteral("已分发 3 端");
    tasks.append(ok);
    tasks.append(task(f, queued, SyncTaskStatus::waiting, 1200));
    LocalUploadRecord record;
    record.id = QStringLiteral("r1");
    record.localPath = ledger;
    record.fileName = QStringLiteral("family-trip.m4v");
    record.sizeBytes = 720'000;
    record.status = QStringLiteral("success");
    record.uploadedAt = QDateTime::currentDateTimeUtc();
    record.folderId = f.folder.id;

    {
        LocalStore store(f.app.defaults());
        store.saveTasks(tasks);
        store.saveUploadRecords({record});
        store.flush();
    }
    AppModel& model = f.app.makeModel();
    LocalFileBrowserView view(model, f.folder.id);
    QObject::connect(&view, &LocalFileBrowserView::switchToTasksRequested, [] {});
    LocalFileBrowserView::Hooks hooks;
    hooks.consumerPreview = [](const LocalFileEntry&, const SyncFolder&) {};
    view.setHooks(hooks);
    view.resize(980, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    FileBrowserState& s = view.state();
    s.toggleExpand(s.findEntry(f.path(QStringLiteral("第一季"))).value());
    s.selectOnly(done);
    s.click(f.path(QStringLiteral("短片.mp4")), Qt::ControlModifier);
    s.flash(QStringLiteral("已加入上传队列"));

    struct Shot {
        QString name;
        bool dark;
        bool privacy;
    };
    const QList<Shot> shots{{"files-tree-light", false, false},
                            {"files-tree-dark", true, false},
                            {"files-tree-privacy-light", false, true}};
    for (const Shot& shot : shots) {
        view.setPalette(shot.dark ? darkPalette() : QApplication::style()->standardPalette());
        s.setPrivacyMode(shot.privacy);
        QTest::qWait(50);
        const QImage image = view.grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(outDir + u'/' + shot.name + QStringLiteral(".png")));
    }
    // The pane as narrow as the main window makes it: the action buttons shrink to icons.
    view.setPalette(QApplication::style()->standardPalette());
    s.setPrivacyMode(false);
    view.resize(640, 640);
    QTest::qWait(50);
    EXPECT_TRUE(view.grab().toImage().save(outDir + QStringLiteral("/files-tree-narrow-light.png")));
    view.resize(980, 640);
    // Inside a sub-directory: the breadcrumb's segments, the empty directory's placeholder.
    s.setFocusRelativePath(QStringLiteral("第一季"));
    QTest::qWait(50);
    EXPECT_TRUE(view.grab().toImage().save(outDir + QStringLiteral("/files-tree-subfolder-light.png")));
    s.setFocusRelativePath(QStringLiteral("空文件夹"));
    QTest::qWait(50);
    EXPECT_TRUE(view.grab().toImage().save(outDir + QStringLiteral("/files-empty-light.png")));
}

} // namespace
} // namespace quillmer::test
