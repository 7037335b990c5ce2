// Renders the workspace as a user sees it (list, gallery, a hovered row; light and dark) to PNG
// files for review: into $QUILLMER_SCREENS_DIR when set, else into a scratch folder.
#include "panelFixture.h"
#include "support/privacySwitch.h"
#include "workspaceFixture.h"

#include "platform/defaults.h"
#include "support/darkPalette.h"
#include "support/fontScales.h"
#include "support/labelFit.h"
#include "support/sampleImages.h"
#include "support/screensDir.h"
#include "ui/kit/copyHint.h"
#include "ui/tasks/taskAssetInspector.h"
#include "ui/tasks/taskDetailView.h"
#include "ui/tasks/taskItemView.h"
#include "ui/tasks/taskListModel.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using test::darkPalette;

// Tasks in every state with long Chinese and Latin names, covers and transports.
QList<SyncTask> workspaceTasks(test::WorkspaceFixture& f)
{
    QList<SyncTask> tasks;
    // The names, states, colours and transports in this function are read with the same index, so
    // a seventh name needs a seventh entry in each list. The edits after the loop rely on the
    // positions too: entry 1 is the failed task and entry 2 the delivered one.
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
        // Progress has to agree with the state: the upload stands at 37 percent, finished tasks at
        // their full size, the rest at zero. Entry 0 multiplies first, 734003200 * 37 =
        // 27158118400, then divides to get 271581184. That product does not fit in 32 bits, so
        // sizeBytes must be a 64-bit type.
        t.receivedBytes = states[i] == SyncTaskStatus::uploading                             ? t.sizeBytes * 37 / 100
            : (states[i] == SyncTaskStatus::success || states[i] == SyncTaskStatus::skipped) ? t.sizeBytes
                                                                                             : 0;
        // The offsets fall from 100 seconds for the first task to 95 for the last, so an earlier
        // entry is moved further ahead in time than a later one.
        t.updatedAt = t.updatedAt.addSecs(100 - i);
        if (states[i] == SyncTaskStatus::uploading)
            t.speedBps = 12.5 * 1024 * 1024;
        if (states[i] == SyncTaskStatus::failed)
            t.error = QStringLiteral("节点拒绝：配额不足");
        // An empty string here stands for a task with no transport. The field is then left as the
        // fixture made it instead of being set to an empty name.
        const QList<QString> transports{"quic", "http2", "sftp", "", "api", ""};
        if (!transports[i].isEmpty())
            t.transportName = transports[i];
        if (i == 5)
            t.sessionId = QStringLiteral("s-1");
        // Only entries 0, 2 and 4 get a cover, so the pictures show rows with and without one.
        // Entry 0 has the overlong cover name, and entry 2 is the one whose cover is already
        // delivered; the other two are pending.
        if (i % 2 == 0) {
            const QString cover = f.app.dir.filePath(QStringLiteral("节目/cover%1.jpg").arg(i));
            test::gradientImage(colours[i].first, colours[i].second, QSize(640, 360)).save(cover);
            t.coverLocalPath = cover;
            t.coverFileName = i == 0 ? QStringLiteral("第十二集 封面 超长的中文文件名用于检查省略是否正确.jpg")
                                     : QStringLiteral("cover%1.jpg").arg(i);
            t.coverStatus = i == 2 ? CoverAssetStatus::success : CoverAssetStatus::pending;
        }
        tasks.append(t);
    }
    // The delivered short was paused while the node completed it: it reads as a success and is
    // not counted under "暂停".
    tasks[2].paused = true;
    // The failed task is given a path three folders deep. Only the folders are created here; this
    // function writes no file at the new path.
    QDir().mkpath(f.app.dir.filePath(QStringLiteral("节目/第一季/花絮")));
    tasks[1].localPath = f.app.dir.filePath(QStringLiteral("节目/第一季/花絮/v1.mp4"));

    return tasks;
}

TEST(WorkspaceScreens, RenderListGalleryAndHoveredRow)
{
    const test::ScreensDir out;

    test::WorkspaceFixture f;
    const QList<SyncTask> tasks = workspaceTasks(f);
    TaskWorkspaceView& v = f.start(tasks, f.folder.id, QSize(960, 720));
    // One picture: the PNG's name and the four settings that lead to it. The initialisers below
    // are positional, so the order of the fields matters.
    struct Shot {
        QString name;
        bool dark;
        bool gallery;
        bool hover;
        bool privacy;
    };
    const QList<Shot> shots{
        {"tasks-list-light", false, false, false, false},
        {"tasks-list-hover-light", false, false, true, false},
        {"tasks-gallery-light", false, true, false, false},
        {"tasks-list-dark", true, false, true, false},
        {"tasks-gallery-dark", true, true, false, false},
        {"tasks-list-privacy-light", false, false, false, true},
        // The row and the card under the pointer show their names in place.
        {"tasks-list-privacy-hover-light", false, false, true, true},
        {"tasks-gallery-privacy-hover-light", false, true, true, true},
    };
    // A single view serves all the shots, so each pass sets palette, mode, privacy and pointer
    // again. A setting left out here would carry over from the shot before.
    for (const Shot& s : shots) {
        v.setPalette(s.dark ? darkPalette() : QApplication::style()->standardPalette());
        v.setListMode(s.gallery ? QStringLiteral("gallery") : QStringLiteral("list"));
        test::switchPrivacy(f.app.model(), s.privacy);
        // Both item views belong to the same workspace. The pointer has to go to the one that the
        // mode just set puts on screen, or the hover would not be in the picture.
        TaskItemView& view = s.gallery ? v.galleryView() : v.listView();
        if (s.hover) {
            // visualRect is in viewport coordinates, which is why the event goes to the viewport
            // and not to the view itself.
            QTest::mouseMove(view.viewport(), view.visualRect(view.model()->index(0, 0)).center());
        } else {
            // Moves the pointer 50 pixels below the viewport's bottom edge, for example to y = 650
            // when it is 600 high. Otherwise the hover of the previous shot could still be drawn.
            QTest::mouseMove(view.viewport(), QPoint(view.viewport()->width() / 2, view.viewport()->height() + 50));
        }
        // Let the thumbnails arrive (video frames take longest).
        QTest::qWait(300);
        (void)QTest::qWaitFor([&] { return f.loader.cachedBytes() > 0; }, 5000);
        // The wait above ends as soon as the cache holds anything, which is at once in later
        // passes, and running into its timeout does not fail the test. This fixed wait gives the
        // remaining thumbnails time to load and repaint, since qWait keeps processing events.
        QTest::qWait(1500);
        const QImage image = v.grab().toImage();
        // A null image ends the whole test, while a failed save is only recorded and the next
        // shots still run.
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(out.png(s.name)));
    }
}

// The workspace at three font sizes, light and dark, list and gallery: every label keeps its
// text's height.
TEST(WorkspaceScreens, RenderAtThreeFontSizes)
{
    const test::ScreensDir out;
    test::WorkspaceFixture f;
    f.start(workspaceTasks(f), f.folder.id, QSize(960, 720));
    for (const test::FontScale& scale : test::fontScales) {
        // Declared before the views are built and alive for the whole pass, so both palettes are
        // laid out under this scale.
        const test::LargerFont larger(scale);
        for (const bool dark : {false, true}) {
            // Destroys the old view before the new one is built. With the assignment alone,
            // make_unique would run first and two workspaces would exist on the same model for a
            // moment.
            f.view.reset();
            f.view = std::make_unique<TaskWorkspaceView>(f.app.model(), f.app.defaults(), f.folder.id, f.hooks,
                                                         &f.loader);
            // This reference is good for one palette only, because the reset in the next pass
            // destroys the view behind it.
            TaskWorkspaceView& v = *f.view;
            v.setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
            v.resize(960, 720);
            v.show();
            for (const QString& mode : {QStringLiteral("list"), QStringLiteral("gallery")}) {
                v.setListMode(mode);
                const QString name = test::fontScaleShot(QStringLiteral("tasks-") + mode, scale, dark);
                QTest::qWait(200);
                // Only some combinations are kept as pictures, and only those wait for thumbnails.
                // The label check below runs for every scale, palette and mode.
                if (test::keepsFontScaleShot(scale, dark)) {
                    (void)QTest::qWaitFor([&] { return f.loader.cachedBytes() > 0; }, 5000);
                    QTest::qWait(500);
                    EXPECT_TRUE(v.grab().toImage().save(out.png(name)));
                }
                // An empty list means that no label is at fault. The shot's name is added to the
                // message because the same check runs for many combinations.
                EXPECT_EQ(test::labelFaults(v), QStringList()) << name.toStdString();
            }
        }
    }
}

// Builds one log line. The second argument decides the line's place in time, counted from a fixed
// moment, so the log does not depend on the clock of the machine.
TaskLogEntry entryAt(int second, TaskLogSource source, const QString& stage, const QString& code,
                     const QString& message)
{
    TaskLogEntry e;
    e.id = QUuid::createUuid();
    // The base and the offsets used here fit in an int. With this base entryAt(60, ...) lies
    // exactly one minute after entryAt(0, ...).
    e.ts = QDateTime::fromSecsSinceEpoch(1'765'500'000 + second, Qt::UTC);
    e.source = source;
    // Tests for null, not for empty: QString() leaves the stage unset, as the "landed" line does,
    // while an empty literal would still set it.
    if (!stage.isNull())
        e.stage = stage;
    e.code = code;
    e.message = message;
    return e;
}

// A delivered episode with a long name, a cover whose upload failed, chunks, a session, a hash
// and a log of client and node lines with one recorded request.
SyncTask detailTask(test::PanelFixture& f)
{
    SyncTask t = f.taskWithFiles(QStringLiteral("ep12.mp4"), SyncTaskStatus::success, true);
    t.fileName = QStringLiteral("第十二集 在遥远的山那边有一座很古老的城市和一群很勇敢的年轻人（导演剪辑加长版）.mp4");
    t.coverFileName = QStringLiteral("第十二集 封面 超长的中文文件名用于检查省略是否正确.jpg");
    t.coverStatus = CoverAssetStatus::failed;
    t.coverError = QStringLiteral("节点拒绝封面：HTTP 413 图片超过 10 MB");
    t.sizeBytes = 734'003'200;
    t.receivedBytes = t.sizeBytes;
    // The figures belong together: 8 << 20 is 8388608 bytes, and 734003200 / 8388608 is 87.5, so
    // the file takes 88 chunks with the last one half full. The recorded request below repeats the
    // same size and chunk size, so change them together.
    t.chunkSize = 8ll << 20;
    t.confirmedChunks = 88;
    t.transportName = QStringLiteral("quic");
    t.sessionId = QStringLiteral("ses_01JF7Q4M8X2K9V3N5R6T7W8Y9Z");
    t.serverStage = QStringLiteral("enqueue");
    t.contentHash = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    const QString curl = QStringLiteral(
        "curl -X POST 'https://node-3.example.net:8443/v1/mac-inbox/sessions' -H 'Authorization: Bearer tk_8f3a…9c1d' "
        "-H 'Content-Type: application/json' --data "
        "'{\"content_hash\":\"9f86d081…\",\"size\":734003200,\"transport\":\"quic\"}'");
    // Built apart from the list because it is the only line with parameters and a curl command,
    // which entryAt does not take.
    TaskLogEntry call = entryAt(3, TaskLogSource::client, QStringLiteral("http"), QStringLiteral("http_call"),
                                QStringLiteral("POST /v1/mac-inbox/sessions"));
    call.params = QStringLiteral("content_hash=9f86d081… size=734003200 transport=quic chunk_size=8388608");
    call.curl = curl;
    // Eight lines in rising time order, two of them from the node. The copy hint in the sheet test
    // names this number.
    t.logs = {
        entryAt(0, TaskLogSource::client, QStringLiteral("hash"), QStringLiteral("hash_ok"),
                QStringLiteral("SHA-256 完成，用时 2.4 s")),
        entryAt(1, TaskLogSource::client, QStringLiteral("negotiate"), QStringLiteral("transport_selected"),
                QStringLiteral("选用 QUIC（延迟 18 ms），备选 http2")),
        call,
        entryAt(9, TaskLogSource::client, QStringLiteral("upload"), QStringLiteral("chunk_retry"),
                QStringLiteral("分片 17 超时，2 s 后重试（第 1 次）")),
        entryAt(60, TaskLogSource::client, QStringLiteral("upload"), QStringLiteral("token_expired"),
                QStringLiteral("上传票据过期，已重新申请")),
        entryAt(95, TaskLogSource::server, QStringLiteral("verify"), QStringLiteral("hash_verified"),
                QStringLiteral("整文件校验通过")),
        entryAt(96, TaskLogSource::server, QString(), QStringLiteral("landed"),
                QStringLiteral("已落盘 /incoming/drama/第十二集.mp4")),
        entryAt(97, TaskLogSource::client, QStringLiteral("cover"), QStringLiteral("cover_upload_failed"),
                QStringLiteral("节点拒绝封面：HTTP 413 图片超过 10 MB")),
    };
    return t;
}

TEST(DetailScreens, RenderInspectorSheetAndLog)
{
    const test::ScreensDir out;
    test::PanelFixture f;
    SyncTask t = detailTask(f);
    // The counterpart to the delivered task: skipped, with all its bytes counted as received, and
    // filled with asset, series and distribution details that the other two tasks do not set.
    SyncTask resolved = f.taskWithFiles(QStringLiteral("ep13.mp4"), SyncTaskStatus::skipped, false);
    resolved.fileName = QStringLiteral("第十三集.mp4");
    resolved.receivedBytes = resolved.sizeBytes;
    resolved.contentHash = QStringLiteral("2c26b46b68ffc68ff99b453c1d30413413422d706483bfa0f98a5e886266e7ae");
    resolved.transportName = QStringLiteral("sftp");
    resolved.sessionId = QStringLiteral("ses_2");
    resolved.fromLocalRecord = true;
    resolved.assetNo = QStringLiteral("AS-2026-000713");
    resolved.assetId = 713;
    resolved.publishStatus = QStringLiteral("published");
    resolved.kind = 2;
    resolved.seriesTitle = QStringLiteral("山那边的城");
    resolved.seriesNo = QStringLiteral("SR-88");
    resolved.episodeNo = 13;
    resolved.distributeSummary = QStringLiteral("douyin(published) · kuaishou(pending) · qq");
    SyncTask uploading = f.taskWithFiles(QStringLiteral("ep14.mp4"), SyncTaskStatus::uploading, true);
    uploading.fileName = QStringLiteral("episode_14_final_master_REVISED_color_graded_2026-12-01_v7_export.mp4");
    uploading.sizeBytes = 1'288'490'188;
    // 41 percent of the size, rounded down: 1288490188 * 41 / 100 gives 528280977.
    uploading.receivedBytes = uploading.sizeBytes * 41 / 100;
    uploading.coverFileName = QStringLiteral("episode_14_poster_vertical_1080x1920_final.jpg");
    uploading.includeCover = false;
    // The list holds copies, so the tasks must be complete by now; later changes to these
    // variables would not reach it. From here on the test uses only their ids and the path of the
    // uploading video.
    AppModel& model = f.start({t, resolved, uploading});

    // Waits for the widget to settle and writes its picture. The video it waits for is the
    // uploading task's, whichever widget is passed in. The sheets are not handed the loader, so
    // their shots count on the panels having run first; with no result for that key the wait would
    // last its full 10 seconds.
    const auto save = [&](QWidget& w, const QString& name) {
        QTest::qWait(200);
        // The side panel's video frame, or its failure on these stand-in files.
        const QString videoKey = MediaThumbnailLoader::cacheKey(uploading.localPath, 64);
        (void)QTest::qWaitFor(
            [&] {
                // Either outcome ends the wait. Both are asked for with the widget's own pixel
                // ratio.
                return f.loader.cached(videoKey, w.devicePixelRatioF())
                    || f.loader.hasFailed(videoKey, w.devicePixelRatioF());
            },
            10000);
        QTest::qWait(300);
        const QImage image = w.grab().toImage();
        // Inside the lambda this returns from the lambda only, so the shots that follow are still
        // taken.
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(out.png(name)));
    };
    const QPalette light = QApplication::style()->standardPalette();

    // The side panel: a running upload with its cover unticked, light, dark and masked.
    for (const auto& [name, dark, privacy] :
         QList<std::tuple<QString, bool, bool>>{{"task-inspector-light", false, false},
                                                {"task-inspector-dark", true, false},
                                                {"task-inspector-privacy-light", false, true}}) {
        // The setting is written straight to the defaults, so the model has to announce it. Both
        // steps come before the panel is built, which then starts out in the right mode.
        f.app.defaults().setBoolean(QStringLiteral("privacyMode"), privacy);
        model.announceSettingsChanged();
        TaskAssetInspector inspector(model, uploading.id, nullptr, &f.loader);
        inspector.setPalette(dark ? darkPalette() : light);
        inspector.resize(340, 640);
        inspector.show();
        save(inspector, name);
    }
    // The last panel shot left the names masked.
    f.app.defaults().setBoolean(QStringLiteral("privacyMode"), false);
    model.announceSettingsChanged();

    // The detail sheet: a delivered task with a failed cover and a long log (its ideal size, and
    // taller to show more of the log), a resolved one, dark, and masked.
    const QList<std::tuple<QString, QUuid, bool, QSize, bool>> sheets{
        {"task-detail-light", t.id, false, QSize(720, 620), false},
        {"task-detail-log-light", t.id, false, QSize(760, 900), false},
        {"task-detail-resolved-light", resolved.id, false, QSize(720, 620), false},
        {"task-detail-dark", t.id, true, QSize(720, 760), false},
        {"task-detail-privacy-light", t.id, false, QSize(760, 900), true},
    };
    // Each pass builds its own sheet, which is destroyed before the next pass changes the privacy
    // setting.
    for (const auto& [name, id, dark, size, privacy] : sheets) {
        f.app.defaults().setBoolean(QStringLiteral("privacyMode"), privacy);
        model.announceSettingsChanged();
        TaskDetailView view(model, id);
        view.setPalette(dark ? darkPalette() : light);
        view.resize(size);
        view.show();
        // Only this task was given log lines, and the hint's text counts its eight. save waits at
        // least half a second before it grabs the widget, so the hint has to stay up that long to
        // be seen.
        if (id == t.id)
            view.copyHint().set(QStringLiteral("已复制 8 条"));
        save(view, name);
    }
}

// The task detail sheet (a delivered task with its log, a resolved one) and the side panel at
// three font sizes, light and dark: every label keeps its text's height.
TEST(DetailScreens, RenderAtThreeFontSizes)
{
    const test::ScreensDir out;
    test::PanelFixture f;
    SyncTask t = detailTask(f);
    SyncTask uploading = f.taskWithFiles(QStringLiteral("ep14.mp4"), SyncTaskStatus::uploading, true);
    uploading.fileName = QStringLiteral("episode_14_final_master_REVISED_color_graded_2026-12-01_v7_export.mp4");
    uploading.sizeBytes = 1'288'490'188;
    uploading.receivedBytes = uploading.sizeBytes * 41 / 100;
    AppModel& model = f.start({t, uploading});
    for (const test::FontScale& scale : test::fontScales) {
        const test::LargerFont larger(scale);
        for (const bool dark : {false, true}) {
            const QPalette palette = dark ? darkPalette() : QApplication::style()->standardPalette();
            // Shared by the sheet and the panel, with the current scale and palette taken from the
            // loops around it. Unlike save in the test above, it does not wait for the video
            // frame, so a kept picture may lack it.
            const auto check = [&](QWidget& w, const QString& view) {
                const QString name = test::fontScaleShot(view, scale, dark);
                QTest::qWait(200);
                if (test::keepsFontScaleShot(scale, dark)) {
                    EXPECT_TRUE(w.grab().toImage().save(out.png(name)));
                }
                EXPECT_EQ(test::labelFaults(w), QStringList()) << name.toStdString();
            };
            {
                // The block ends the sheet's life before the panel is created, so only one of them
                // exists at a time.
                TaskDetailView view(model, t.id);
                view.setPalette(palette);
                view.resize(720, 620);
                view.show();
                check(view, QStringLiteral("task-detail"));
            }
            {
                TaskAssetInspector inspector(model, uploading.id, nullptr, &f.loader);
                inspector.setPalette(palette);
                // The width is worked out from the panel's font instead of the fixed 340 used
                // above, so it is the one meant for the current scale.
                inspector.resize(TaskAssetInspector::panelWidth(inspector.font()), 640);
                inspector.show();
                check(inspector, QStringLiteral("task-inspector"));
            }
        }
    }
}

} // namespace
} // namespace quillmer
