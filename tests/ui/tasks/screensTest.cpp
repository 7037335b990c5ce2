// Renders the workspace as a user sees it (list, gallery, a hovered row; light and dark) to PNG
// files for review: into $QUILLMER_SCREENS_DIR when set, else into a scratch folder.
#include "workspaceFixture.h"

#include "ui/tasks/taskItemView.h"
#include "ui/tasks/taskListModel.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2d));
    p.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Button, QColor(0x36, 0x36, 0x3a));
    p.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x8b, 0xfd));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    return p;
}

QImage poster(const QColor& a, const QColor& b, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    return image;
}

TEST(WorkspaceScreens, RenderListGalleryAndHoveredRow)
{
    QString outDir = qEnvironmentVariable("QUILLMER_SCREENS_DIR");
    test::TempDir scratch;
    if (outDir.isEmpty()) outDir = scratch.path();
    QDir().mkpath(outDir);

    test::WorkspaceFixture f;
    QList<SyncTask> tasks;
    const QStringList names{
        QStringLiteral("第十二集 在遥远的山那边有一座很古老的城市和一群很勇敢的年轻人（导演剪辑加长版）.mp4"),
        QStringLiteral("episode_01_final_master_REVISED_color_graded_2026-12-01_v7_export.mov"),
        QStringLiteral("短片.mp4"),
        QStringLiteral("城市夜景 延时摄影 4K.mp4"),
        QStringLiteral("family-trip.m4v"),
        QStringLiteral("访谈 第三部分.mp4"),
    };
    const QList<SyncTaskStatus> states{SyncTaskStatus::uploading, SyncTaskStatus::failed,  SyncTaskStatus::success,
                                       SyncTaskStatus::waiting,   SyncTaskStatus::skipped, SyncTaskStatus::paused};
    const QList<std::pair<QColor, QColor>> colours{{"#f6a", "#36c"}, {"#fc3", "#c33"}, {"#3c9", "#069"},
                                                   {"#96f", "#f96"}, {"#6cf", "#339"}, {"#ccc", "#666"}};
    for (int i = 0; i < names.size(); ++i) {
        SyncTask t = f.taskWithFile(QStringLiteral("v%1.mp4").arg(i), states[i]);
        t.fileName = names[i];
        t.sizeBytes = 734'003'200 + i * 50'000'000;
        t.receivedBytes = states[i] == SyncTaskStatus::uploading ? t.sizeBytes * 37 / 100
            : (states[i] == SyncTaskStatus::success || states[i] == SyncTaskStatus::skipped) ? t.sizeBytes
                                                                                              : 0;
        t.updatedAt = t.updatedAt.addSecs(100 - i);
        if (states[i] == SyncTaskStatus::uploading) t.speedBps = 12.5 * 1024 * 1024;
        if (states[i] == SyncTaskStatus::failed) t.error = QStringLiteral("节点拒绝：配额不足");
        const QList<QString> transports{"quic", "http2", "sftp", "", "api", ""};
        if (!transports[i].isEmpty()) t.transportName = transports[i];
        if (i == 5) t.sessionId = QStringLiteral("s-1");
        if (i % 2 == 0) {
            const QString cover = f.app.dir.filePath(QStringLiteral("节目/cover%1.jpg").arg(i));
            poster(colours[i].first, colours[i].second, QSize(640, 360)).save(cover);
            t.coverLocalPath = cover;
            t.coverFileName = i == 0 ? QStringLiteral("第十二集 封面 超长的中文文件名用于检查省略是否正确.jpg")
                                     : QStringLiteral("cover%1.jpg").arg(i);
            t.coverStatus = i == 2 ? CoverAssetStatus::success : CoverAssetStatus::pending;
        }
        tasks.append(t);
    }
    QDir().mkpath(f.app.dir.filePath(QStringLiteral("节目/第一季/花絮")));
    tasks[1].localPath = f.app.dir.filePath(QStringLiteral("节目/第一季/花絮/v1.mp4"));

    TaskWorkspaceView& v = f.start(tasks, f.folder.id, QSize(960, 720));
    struct Shot {
        QString name;
        bool dark;
        bool gallery;
        bool hover;
        bool privacy;
    };
    const QList<Shot> shots{
        {"tasks-list-light", false, false, false, false},   {"tasks-list-hover-light", false, false, true, false},
        {"tasks-gallery-light", false, true, false, false}, {"tasks-list-dark", true, false, true, false},
        {"tasks-gallery-dark", true, true, false, false},   {"tasks-list-privacy-light", false, false, false, true},
    };
    for (const Shot& s : shots) {
        v.setPalette(s.dark ? darkPalette() : QApplication::style()->standardPalette());
        v.setListMode(s.gallery ? QStringLiteral("gallery") : QStringLiteral("list"));
        v.setPrivacyMode(s.privacy);
        TaskItemView& view = s.gallery ? v.galleryView() : v.listView();
        if (s.hover) {
            QTest::mouseMove(view.viewport(), view.visualRect(view.model()->index(0, 0)).center());
        } else {
            QTest::mouseMove(view.viewport(), QPoint(view.viewport()->width() / 2, view.viewport()->height() + 50));
        }
        // Let the thumbnails arrive (video frames take longest).
        QTest::qWait(300);
        (void)QTest::qWaitFor([&] { return f.loader.cachedBytes() > 0; }, 5000);
        QTest::qWait(1500);
        const QImage image = v.grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(outDir + u'/' + s.name + QStringLiteral(".png")));
    }
}

} // namespace
} // namespace quillmer
