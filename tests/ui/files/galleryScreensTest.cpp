// Renders the file browser's gallery and preview wall as a user sees them (covers, a photo, a
// video without a cover, every upload state, long Chinese and long Latin names; light, dark and
// privacy; landscape and portrait walls) to PNG files for review: into $QUILLMER_SCREENS_DIR
// when set, else into a scratch folder. Pictures load for real, and the video without a cover
// asks the media pipeline for a frame, so this lives with the playback tests.
#include "browserScreen.h"
#include "support/privacySwitch.h"

#include "support/darkPalette.h"
#include "support/fontScales.h"
#include "support/labelFit.h"
#include "support/sampleImages.h"
#include "support/screensDir.h"
#include "ui/files/fileCardView.h"
#include "ui/kit/mediaThumbnailLoader.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

// Fills a folder with sample videos, posters and a text file, opens the browser on it and grabs
// the window to PNG files. A grab waits until settled finds a picture or a failure for each card
// that wants one, so the images don't depend on loading speed. The first test drives one window
// through list modes, palettes and privacy, each shot building on the state left by the one
// before; the second builds a new view for each combination of font size, palette and mode, and
// also checks its labels.
void writePoster(const QString& path, const QColor& a, const QColor& b, QSize size)
{
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(test::posterImage(a, b, size).save(path));
}

// Whether every picture card the view shows has its picture or its failure.
bool settled(FileCardView& view)
{
    const MediaThumbnailLoader& loader = MediaThumbnailLoader::shared();
    // The loader is asked by key and pixel ratio together, so the ratio must be that of the view
    // being drawn.
    const double dpr = view.devicePixelRatioF();
    for (int row = 0; row < view.cardModel().rowCount(); ++row) {
        const std::optional<MediaThumbnailLoader::Request> r = view.cardModel().thumbnail(row);
        // A row without a request needs no picture. A failure counts as settled, or a video that
        // yields no frame would keep the wait going until it times out.
        if (r && !loader.cached(r->cacheKey, dpr) && !loader.hasFailed(r->cacheKey, dpr))
            return false;
    }
    return true;
}

TEST(GalleryScreens, RenderGalleryAndWall)
{
    const ScreensDir out;
    BrowserFixture f;
    const QString longChinese = QStringLiteral(
        "第01集 在遥远的山那边有一座很古老的城市和一群很勇敢的年轻人（导演剪辑加长版）");
    const QString uploading = f.write(longChinese + QStringLiteral(".mp4"), 2'400'000);
    writePoster(f.path(longChinese + QStringLiteral(".jpg")), QColor(0x1f, 0x6f, 0xd1), QColor(0xe8, 0x5d, 0x75),
                {640, 360});
    const QString latin = QStringLiteral("episode_01_final_master_REVISED_color_graded_2026-12-01_v7_export");
    const QString failed = f.write(latin + QStringLiteral(".mov"), 3'200'000);
    // Portrait here, square and landscape for others, so that the cards have to fit covers of
    // different shapes.
    writePoster(f.path(latin + QStringLiteral(".jpg")), Qt::darkGreen, Qt::yellow, {360, 640});
    const QString done = f.write(QStringLiteral("城市夜景 延时摄影 4K.mp4"), 5'600'000);
    writePoster(f.path(QStringLiteral("城市夜景 延时摄影 4K.jpg")), QColor(0x20, 0x20, 0x60), QColor(0xff, 0xa5, 0x00),
                {640, 360});
    const QString ledger = f.write(QStringLiteral("family-trip.m4v"), 720'000);
    writePoster(f.path(QStringLiteral("family-trip.png")), Qt::darkCyan, Qt::white, {400, 400});
    // No picture of this name is written, so this is a card that has to do without a ready cover.
    const QString queued = f.write(QStringLiteral("queued.mp4"), 1200);
    writePoster(f.path(QStringLiteral("海报 横版.png")), Qt::darkMagenta, Qt::cyan, {800, 450});
    f.write(QStringLiteral("说明.txt"), 512);
    f.write(QStringLiteral("第一季/第02集.mp4"), 1'800'000);
    f.mkdir(QStringLiteral("空文件夹"));

    // The five paths are of one type, so a swapped pair would still compile; the order here is not
    // the order in which the files were written.
    BrowserScreen screen(f, {uploading, failed, done, queued, ledger}, {980, 680});
    LocalFileBrowserView& view = screen.view;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    FileBrowserState& s = view.state();

    // Sets the look, lets the pictures arrive, then saves the window. Call it only in gallery or
    // preview mode: the cast takes the current content to be a FileCardPane. The pane is fetched
    // anew for each shot, since a change of mode may have replaced it.
    const auto shoot = [&](const QString& name, bool dark, bool privacy) {
        // The light palette is set outright too, or a light shot after a dark one would stay dark.
        view.setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        test::switchPrivacy(s.app(), privacy);
        auto* pane = static_cast<FileCardPane*>(view.currentContent());
        // repaint() draws at once instead of queueing, so the cards have been painted in the new
        // look before the wait starts.
        pane->view().viewport()->repaint();
        // On a timeout the shot is still saved, which shows the card that was not ready.
        EXPECT_TRUE(waitUntil([&] { return settled(pane->view()); }, 20000)) << name.toStdString();
        QTest::qWait(50);
        EXPECT_TRUE(view.grab().toImage().save(out.png(name)));
    };

    s.setListMode(QStringLiteral("gallery"));
    s.selectOnly(done);
    // Ctrl adds to the selection, so the gallery shots show two selected cards.
    s.click(f.path(QStringLiteral("说明.txt")), Qt::ControlModifier);
    shoot(QStringLiteral("files-gallery-light"), false, false);
    shoot(QStringLiteral("files-gallery-dark"), true, false);
    shoot(QStringLiteral("files-gallery-privacy-light"), false, true);
    // The card under the pointer shows its name in place.
    {
        FileCardView& cards = static_cast<FileCardPane*>(view.currentContent())->view();
        QTest::mouseMove(cards.viewport(), cards.cardRect(done)->center());
        QTest::qWait(400);
        shoot(QStringLiteral("files-gallery-privacy-hover-light"), false, true);
        // Parks the pointer in the bottom right corner, still inside the viewport, so that the
        // card is no longer hovered in later shots.
        QTest::mouseMove(cards.viewport(), QPoint(cards.viewport()->width() - 2, cards.viewport()->height() - 2));
        QTest::qWait(400);
    }

    s.clearSelection();
    s.selectOnly(done);
    s.setListMode(QStringLiteral("preview"));
    shoot(QStringLiteral("files-wall-long-light"), false, false);
    shoot(QStringLiteral("files-wall-long-dark"), true, false);
    shoot(QStringLiteral("files-wall-long-privacy-light"), false, true);
    // The folder changes under the open view, which has to turn from the landscape to the portrait
    // wall without being rebuilt.
    screen.model.updateFolder(f.folder.id, [](SyncFolder& folder) { folder.targetCategory = QStringLiteral("short"); });
    shoot(QStringLiteral("files-wall-short-light"), false, false);
    shoot(QStringLiteral("files-wall-short-privacy-dark"), true, true);
}

// The gallery and the preview wall at three desktop font sizes, light and dark: every text keeps
// its whole height and no two overlap.
TEST(GalleryScreens, RenderAtThreeFontSizes)
{
    const ScreensDir out;
    BrowserFixture f;
    const QString longChinese = QStringLiteral(
        "第01集 在遥远的山那边有一座很古老的城市和一群很勇敢的年轻人（导演剪辑加长版）");
    const QString uploading = f.write(longChinese + QStringLiteral(".mp4"), 2'400'000);
    writePoster(f.path(longChinese + QStringLiteral(".jpg")), QColor(0x1f, 0x6f, 0xd1), QColor(0xe8, 0x5d, 0x75),
                {640, 360});
    const QString failed = f.write(
        QStringLiteral("episode_01_final_master_REVISED_color_graded_2026-12-01_v7_export.mov"), 3'200'000);
    const QString done = f.write(QStringLiteral("城市夜景 延时摄影 4K.mp4"), 5'600'000);
    writePoster(f.path(QStringLiteral("城市夜景 延时摄影 4K.jpg")), QColor(0x20, 0x20, 0x60), QColor(0xff, 0xa5, 0x00),
                {640, 360});
    const QString ledger = f.write(QStringLiteral("family-trip.m4v"), 720'000);
    const QString queued = f.write(QStringLiteral("queued.mp4"), 1200);
    f.write(QStringLiteral("说明.txt"), 512);
    BrowserScreen screen(f, {uploading, failed, done, queued, ledger}, {980, 680});
    // This screen is kept for its model and the upload states; the windows that get checked are
    // the views built below.
    screen.view.hide();
    for (const FontScale& scale : fontScales) {
        // Stays in force for the whole round. Each view is created after it and destroyed before
        // it, so no view sees the font change midway.
        const LargerFont larger(scale);
        for (const bool dark : {false, true}) {
            for (const QString& mode : {QStringLiteral("gallery"), QStringLiteral("preview")}) {
                LocalFileBrowserView view(screen.model, f.folder.id);
                LocalFileBrowserView::Hooks hooks;
                // The body is empty because no step here opens a preview.
                hooks.consumerPreview = [](const LocalFileEntry&, const SyncFolder&) {};
                view.setHooks(hooks);
                view.setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
                view.resize(980, 680);
                view.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
                FileBrowserState& s = view.state();
                s.setListMode(mode);
                s.selectOnly(done);
                auto* pane = static_cast<FileCardPane*>(view.currentContent());
                EXPECT_TRUE(waitUntil([&] { return settled(pane->view()); }, 20000));
                QTest::qWait(50);
                const QString name = fontScaleShot(
                    mode == u"gallery" ? QStringLiteral("files-gallery") : QStringLiteral("files-wall"), scale, dark);
                // Only some combinations are saved as images, but the label check below runs for
                // all of them.
                if (keepsFontScaleShot(scale, dark)) {
                    EXPECT_TRUE(view.grab().toImage().save(out.png(name)));
                }
                // Compared with an empty list rather than tested for emptiness, so a failure
                // prints the faults themselves.
                EXPECT_EQ(labelFaults(view), QStringList()) << name.toStdString();
            }
        }
    }
}

} // namespace
} // namespace quillmer::test
