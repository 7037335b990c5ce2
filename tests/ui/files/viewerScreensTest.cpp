// Renders the built-in viewer and the consumer preview sheet as a user sees them to PNG files
// for review: into $QUILLMER_SCREENS_DIR when set, else into a scratch folder.
#include "app/appFixture.h"
#include "support/privacySwitch.h"
#include "support/darkPalette.h"
#include "support/fontScales.h"
#include "support/labelFit.h"
#include "support/sampleImages.h"
#include "support/screensDir.h"
#include "support/tempDir.h"
#include "testClip.h"
#include "ui/files/builtInMediaPreviewView.h"
#include "ui/files/localFileThumb.h"
#include "ui/files/localMediaPreviewView.h"
#include "ui/files/mediaPreviewController.h"
#include "ui/files/videoPlayerPane.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

void save(QWidget& widget, const test::ScreensDir& out, const QString& name)
{
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(out.png(name)));
}

// A short-drama folder's first episode with its cover and a ledger record, stored in `app`;
// `folder` is set to the folder. Returns the episode as the browser lists it.
LocalFileEntry storeDramaEpisode(test::AppFixture& app, SyncFolder& folder)
{
    folder = app.storeFolder(QStringLiteral("短剧"));
    folder.isDramaSeries = true;
    folder.dramaSeriesTitle = QStringLiteral("长安十二时辰 第一季");
    folder.targetCategory = QStringLiteral("duanju");
    const QString video = app.writeFile(QStringLiteral("短剧/第01集 长安的清晨与一场意外的相遇.mp4"), 4096);
    const QString cover = app.dir.filePath(QStringLiteral("短剧/第01集 长安的清晨与一场意外的相遇.jpg"));
    EXPECT_TRUE(test::posterImage(QColor(0x8e, 0x2d, 0xe2), QColor(0xf5, 0xa6, 0x23), {540, 960}).save(cover));
    LocalUploadRecord record;
    record.id = QStringLiteral("r1");
    record.contentHash = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    record.localPath = video;
    record.fileName = QFileInfo(video).fileName();
    record.status = QStringLiteral("success");
    record.folderId = folder.id;
    record.targetIncomingRelPath = QStringLiteral("incoming/duanju/changan");
    record.targetCategory = QStringLiteral("duanju");
    record.transportName = QStringLiteral("quic");
    record.assetNo = QStringLiteral("A-20261212-0007");
    record.seriesTitle = QStringLiteral("长安十二时辰");
    record.episodeNo = 1;
    record.distributeSummary = QStringLiteral("douyin(published) · kuaishou(pending)");
    app.storeUploadRecords({record});
    return test::videoEntry(video, cover);
}

TEST(ViewerScreens, RenderViewerAndConsumerSheet)
{
    const test::ScreensDir out;
    test::TempDir media;

    // The viewer on a picture, three items, with a long name.
    const QString longName = media.filePath(
        QStringLiteral("第十二集 在遥远的山那边有一座很古老的城市和一群很勇敢的年轻人（导演剪辑加长版）封面.png"));
    ASSERT_TRUE(test::posterImage(QColor(0x1f, 0x6f, 0xd1), QColor(0xe8, 0x5d, 0x75), {900, 600}).save(longName));
    const QString second = media.filePath(QStringLiteral("花絮.jpg"));
    ASSERT_TRUE(test::posterImage(Qt::darkGreen, Qt::yellow, {400, 700}).save(second));
    const QString notes = media.write(QStringLiteral("说明.txt"), "hello");
    MediaPreviewController controller;
    controller.present({longName, second, notes});
    {
        test::ScratchPrivacy privacy;
        BuiltInMediaPreviewView viewer(controller, privacy.source());
        viewer.resize(820, 560);
        viewer.show();
        QSignalSpy decoded(&viewer, &BuiltInMediaPreviewView::imageSettled);
        ASSERT_TRUE(decoded.wait(10000));
        save(viewer, out, QStringLiteral("viewer-image"));
        controller.setIndex(2);
        save(viewer, out, QStringLiteral("viewer-unsupported"));
        controller.setIndex(0);
        privacy.set(true);
        save(viewer, out, QStringLiteral("viewer-privacy"));
    }
    // A video that cannot play: drawn once the player has given up (after its fresh starts), so
    // the failure text is what is reviewed, with the controls under it.
    const QString clip = media.write(QStringLiteral("片段.mp4"), QByteArray(2048, 'x'));
    controller.present({clip});
    {
        test::ScratchPrivacy privacy;
        BuiltInMediaPreviewView viewer(controller, privacy.source());
        viewer.resize(820, 560);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.videoPane()->failure().has_value(); }, 20000));
        auto* failure = viewer.videoPane()->findChild<QLabel*>(QStringLiteral("videoFailure"));
        ASSERT_NE(failure, nullptr);
        EXPECT_TRUE(failure->isVisible());
        save(viewer, out, QStringLiteral("viewer-video-failed"));
    }

    // Local thumbnails: a picture, one still loading, one that failed.
    {
        MediaThumbnailLoader loader;
        QWidget strip;
        auto* row = new QHBoxLayout(&strip);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(16);
        auto* ok = new LocalFileThumbView(second, 120, &strip, &loader);
        auto* busy = new LocalFileThumbView(longName, 120, &strip, &loader);
        auto* failed = new LocalFileThumbView(notes, 120, &strip, &loader);
        for (auto* thumb : {ok, busy, failed}) {
            thumb->setFixedSize(120, 120);
            row->addWidget(thumb);
        }
        strip.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return ok->state() == LocalFileThumb::State::ready && failed->state() == LocalFileThumb::State::failed
                    && busy->state() == LocalFileThumb::State::ready;
            },
            10000));
        busy->setPath(media.filePath(QStringLiteral("还在加载.mov")));
        busy->setPath(clip);
        save(strip, out, QStringLiteral("local-thumbs"));
    }

    // The consumer sheet of a short-drama folder: cover first, with a ledger record; then privacy.
    test::AppFixture app;
    SyncFolder folder;
    const LocalFileEntry entry = storeDramaEpisode(app, folder);
    AppModel& model = app.makeModel();
    for (const bool privacy : {false, true}) {
        test::switchPrivacy(model, privacy);
        LocalMediaPreviewView sheet(model, entry, folder);
        sheet.resize(960, 620);
        sheet.show();
        if (!privacy) {
            QSignalSpy decoded(&sheet, &LocalMediaPreviewView::coverSettled);
            ASSERT_TRUE(decoded.wait(10000));
        }
        save(sheet, out, privacy ? QStringLiteral("consumer-sheet-privacy") : QStringLiteral("consumer-sheet"));
    }
    // A long-video folder without a ledger record.
    SyncFolder longFolder = folder;
    longFolder.isDramaSeries = false;
    longFolder.targetCategory.reset();
    LocalFileEntry plain = entry;
    plain.pairedCoverPath.reset();
    plain.path = app.writeFile(QStringLiteral("短剧/访谈.mp4"), 4096);
    plain.name = QStringLiteral("访谈.mp4");
    test::switchPrivacy(model, false);
    LocalMediaPreviewView sheet(model, plain, longFolder);
    sheet.resize(1000, 600);
    sheet.show();
    QTest::qWait(1500);
    save(sheet, out, QStringLiteral("consumer-sheet-long"));
}

// The viewer on a picture with a long name and the consumer sheet of a short-drama folder with
// its ledger record, at three desktop font sizes, light and dark: every text keeps its whole
// height and no two overlap.
TEST(ViewerScreens, RenderAtThreeFontSizes)
{
    const test::ScreensDir out;
    test::TempDir media;
    const QString picture = media.filePath(
        QStringLiteral("第十二集 在遥远的山那边有一座很古老的城市和一群很勇敢的年轻人（导演剪辑加长版）封面.png"));
    ASSERT_TRUE(test::posterImage(QColor(0x1f, 0x6f, 0xd1), QColor(0xe8, 0x5d, 0x75), {900, 600}).save(picture));
    MediaPreviewController controller;
    controller.present({picture, media.write(QStringLiteral("说明.txt"), "hello")});

    test::AppFixture app;
    SyncFolder folder;
    const LocalFileEntry entry = storeDramaEpisode(app, folder);
    AppModel& model = app.makeModel();

    for (const test::FontScale& scale : test::fontScales) {
        const test::LargerFont larger(scale);
        for (const bool dark : {false, true}) {
            const QPalette palette = dark ? test::darkPalette() : QApplication::style()->standardPalette();
            const auto check = [&](QWidget& w, const QString& view) {
                const QString name = test::fontScaleShot(view, scale, dark);
                if (test::keepsFontScaleShot(scale, dark))
                    save(w, out, name);
                else
                    QCoreApplication::processEvents();
                EXPECT_EQ(test::labelFaults(w), QStringList()) << name.toStdString();
            };
            {
                controller.setIndex(0);
                test::ScratchPrivacy privacy;
        BuiltInMediaPreviewView viewer(controller, privacy.source());
                viewer.setPalette(palette);
                viewer.resize(820, 560);
                viewer.show();
                QSignalSpy decoded(&viewer, &BuiltInMediaPreviewView::imageSettled);
                ASSERT_TRUE(decoded.wait(10000));
                check(viewer, QStringLiteral("viewer-image"));
            }
            {
                LocalMediaPreviewView sheet(model, entry, folder);
                sheet.setPalette(palette);
                sheet.resize(960, 620);
                sheet.show();
                QSignalSpy decoded(&sheet, &LocalMediaPreviewView::coverSettled);
                ASSERT_TRUE(decoded.wait(10000));
                check(sheet, QStringLiteral("consumer-sheet"));
            }
        }
    }
}

} // namespace
} // namespace quillmer
