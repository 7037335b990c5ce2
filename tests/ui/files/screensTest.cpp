// Renders the file browser as a user sees it (tree with an expanded directory, selection, every
// upload state; light, dark and privacy) to PNG files for review: into $QUILLMER_SCREENS_DIR
// when set, else into a scratch folder.
#include "browserScreen.h"
#include "support/privacySwitch.h"

#include "support/darkPalette.h"
#include "support/fontScales.h"
#include "support/labelFit.h"
#include "support/screensDir.h"
#include "ui/files/fileBrowserDialogs.h"

#include <QApplication>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

// Fills a folder with sample files, shows the browser over it and grabs what it draws. The first
// test takes one view through its states in turn, so each step starts from the palette, size,
// privacy setting and focused directory the previous one left, and has to undo what it does not
// want. The second builds a new view for each font size and palette over one shared model, and
// also checks the labels. No picture is compared with a reference: the tests check that images are
// saved, that the entries and dialogs they need are there, and that labels fit.
TEST(FileBrowserScreens, RenderTree)
{
    const ScreensDir out;
    BrowserFixture f;
    const QString longChinese = QStringLiteral(
        "第01集 在遥远的山那边有一座很古老的城市和一群很勇敢的年轻人（导演剪辑加长版）.mp4");
    // This file lies inside 第一季, so its row is in the picture only once that directory is expanded
    // below.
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

    // The five paths go by position, with queued before ledger although they were written the
    // other way round. All are QString, so the compiler would not catch a swap.
    BrowserScreen screen(f, {uploading, failed, done, queued, ledger}, {980, 640}, QStringLiteral("已分发 3 端"));
    LocalFileBrowserView& view = screen.view;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    FileBrowserState& s = view.state();
    // This flips the state rather than setting it, so it relies on the directory starting
    // collapsed. value() throws if the entry is not listed yet.
    s.toggleExpand(s.findEntry(f.path(QStringLiteral("第一季"))).value());
    s.selectOnly(done);
    s.click(f.path(QStringLiteral("短片.mp4")), Qt::ControlModifier);
    s.flash(QStringLiteral("已加入上传队列"));

    struct Shot {
        QString name;
        bool dark;
        bool privacy;
    };
    // Three of the four combinations: dark with privacy is not drawn.
    const QList<Shot> shots{{"files-tree-light", false, false},
                            {"files-tree-dark", true, false},
                            {"files-tree-privacy-light", false, true}};
    for (const Shot& shot : shots) {
        // The light case sets its palette too: the third shot follows the dark one and would
        // otherwise stay dark.
        view.setPalette(shot.dark ? darkPalette() : QApplication::style()->standardPalette());
        test::switchPrivacy(s.app(), shot.privacy);
        // Runs the event loop so that the new palette and privacy setting reach the widgets before
        // the grab.
        QTest::qWait(50);
        const QImage image = view.grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(out.png(shot.name)));
    }
    // The pane as narrow as the main window makes it: the action buttons shrink to icons.
    view.setPalette(QApplication::style()->standardPalette());
    // The last shot left privacy on, which would carry over into the narrow and sub-directory
    // pictures.
    test::switchPrivacy(s.app(), false);
    view.resize(640, 640);
    QTest::qWait(50);
    EXPECT_TRUE(view.grab().toImage().save(out.png(QStringLiteral("files-tree-narrow-light"))));
    view.resize(980, 640);
    // Inside a sub-directory: the breadcrumb's segments, the empty directory's placeholder.
    s.setFocusRelativePath(QStringLiteral("第一季"));
    QTest::qWait(50);
    EXPECT_TRUE(view.grab().toImage().save(out.png(QStringLiteral("files-tree-subfolder-light"))));
    // The path counts from the folder's root, not from 第一季, which is in focus until here.
    s.setFocusRelativePath(QStringLiteral("空文件夹"));
    QTest::qWait(50);
    EXPECT_TRUE(view.grab().toImage().save(out.png(QStringLiteral("files-empty-light"))));
    // The rename prompt, with the name and in privacy mode (empty, the masked name as placeholder).
    s.setFocusRelativePath(QString());
    QTest::qWait(50);
    for (const bool privacy : {false, true}) {
        test::switchPrivacy(s.app(), privacy);
        view.beginRename(s.findEntry(done).value());
        auto* prompt = view.findChild<FileNameDialog*>(QStringLiteral("renameDialog"));
        ASSERT_TRUE(prompt);
        QTest::qWait(50);
        EXPECT_TRUE(prompt->grab().toImage().save(
            out.png(privacy ? QStringLiteral("files-rename-privacy-light") : QStringLiteral("files-rename-light"))));
        prompt->reject();
        // Carries out a pending deleteLater() now. No event loop runs before the next round's
        // findChild, which could otherwise find the rejected dialog under the same name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    test::switchPrivacy(s.app(), false);
}

// The tree at three desktop font sizes, light and dark, with a directory open, a selection and a
// flash: every text keeps its whole height and no two overlap.
TEST(FileBrowserScreens, RenderTreeAtThreeFontSizes)
{
    const ScreensDir out;
    BrowserFixture f;
    const QString uploading = f.write(
        QStringLiteral("第一季/第01集 在遥远的山那边有一座很古老的城市和一群很勇敢的年轻人（导演剪辑加长版）.mp4"),
        2'400'000);
    f.write(QStringLiteral("第一季/第02集.mp4"), 1'800'000);
    const QString failed = f.write(
        QStringLiteral("episode_01_final_master_REVISED_color_graded_2026-12-01_v7_export.mov"), 3'200'000);
    const QString done = f.write(QStringLiteral("城市夜景 延时摄影 4K.mp4"), 5'600'000);
    const QString ledger = f.write(QStringLiteral("family-trip.m4v"), 720'000);
    const QString queued = f.write(QStringLiteral("queued.mp4"), 1200);
    f.write(QStringLiteral("说明.txt"), 512);
    BrowserScreen screen(f, {uploading, failed, done, queued, ledger}, {980, 640}, QStringLiteral("已分发 3 端"));
    // Only the model is used from here on; each round shows a view of its own.
    screen.view.hide();
    for (const FontScale& scale : fontScales) {
        // Declared outside the palette loop and before the view, so both palettes are laid out at
        // this font size.
        const LargerFont larger(scale);
        for (const bool dark : {false, true}) {
            LocalFileBrowserView view(screen.model, f.folder.id);
            LocalFileBrowserView::Hooks hooks;
            hooks.consumerPreview = [](const LocalFileEntry&, const SyncFolder&) {};
            view.setHooks(hooks);
            view.setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
            view.resize(980, 640);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            FileBrowserState& s = view.state();
            // A new view may be exposed before its listing has arrived, and value() on the next
            // line would then throw.
            ASSERT_TRUE(waitUntil([&] { return s.findEntry(f.path(QStringLiteral("第一季"))).has_value(); }));
            s.toggleExpand(s.findEntry(f.path(QStringLiteral("第一季"))).value());
            s.selectOnly(done);
            s.flash(QStringLiteral("已加入上传队列"));
            QTest::qWait(100);
            const QString name = fontScaleShot(QStringLiteral("files-tree"), scale, dark);
            if (keepsFontScaleShot(scale, dark)) {
                EXPECT_TRUE(view.grab().toImage().save(out.png(name)));
            }
            // Checked for every size and palette, including those whose picture is not kept; the
            // name tells which one failed.
            EXPECT_EQ(labelFaults(view), QStringList()) << name.toStdString();
        }
    }
}

} // namespace
} // namespace quillmer::test
