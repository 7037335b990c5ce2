// The viewer closed while its video is full screen, each way a user closes it, under an X server:
// the client stays up, the viewer and its full-screen picture are gone.
#include "app/appFixture.h"
#include "shell/rootView.h"
#include "support/awaitTask.h"
#include "support/tempDir.h"
#include "testClip.h"
#include "ui/files/builtInMediaPreviewView.h"
#include "ui/files/mediaPreviewController.h"
#include "ui/files/videoFrameView.h"
#include "ui/files/videoPlayerPane.h"
#include "ui/kit/mediaPreview.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace quillmer {
namespace {

struct CloseWay {
    const char* name;
    std::function<void(QDialog& dialog, BuiltInMediaPreviewView& viewer, AppModel& model)> close;
};

TEST(ViewerFullScreen, ClosingTheViewerWhileFullScreenEndsCleanly)
{
    if (!test::hasFfmpeg())
        GTEST_SKIP() << "ffmpeg is installed by scripts/install-deps";
    test::TempDir dir;
    // Long enough to still play while the viewer is closed.
    const QString clip = test::makeClip(dir, QStringLiteral("clip.mov"), QStringLiteral("red"), 2);
    ASSERT_FALSE(clip.isEmpty());

    const QList<CloseWay> ways{
        // The key reaches the dialog, not the full-screen picture: the dialog closes and takes
        // the pane with it.
        {"Escape", [](QDialog& dialog, BuiltInMediaPreviewView&, AppModel&) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"完成", [](QDialog&, BuiltInMediaPreviewView& viewer, AppModel&) { viewer.doneButton()->click(); }},
        {"closing the window", [](QDialog& dialog, BuiltInMediaPreviewView&, AppModel&) { dialog.close(); }},
        {"signing out",
         [](QDialog&, BuiltInMediaPreviewView&, AppModel& model) { test::await(model.logout()); }},
    };
    for (const CloseWay& way : ways) {
        SCOPED_TRACE(way.name);
        test::AppFixture app;
        app.storeSignedInState();
        AppModel& model = app.makeModel();
        ASSERT_TRUE(test::waitUntil([&] { return model.isLoggedIn(); }));
        QWidget window;
        window.resize(900, 600);
        new RootView(model, {}, &window);
        window.show();

        // A click on a thumbnail opens the viewer under the pointer; the second click of a
        // double-click lands on the video and makes it full screen.
        MediaPreview::present(QStringList{clip}, &window);
        QPointer<QDialog> dialog;
        ASSERT_TRUE(test::waitUntil([&] {
            dialog = window.findChild<QDialog*>(QStringLiteral("mediaPreviewDialog"));
            return dialog != nullptr;
        }));
        auto* viewer = dialog->findChild<BuiltInMediaPreviewView*>();
        ASSERT_NE(viewer, nullptr);
        QPointer<VideoFrameView> video = viewer->videoPane()->videoView();
        ASSERT_TRUE(video);
        ASSERT_TRUE(test::waitUntil([&] { return viewer->videoPane()->player() != nullptr; }));
        QTest::mouseDClick(video, Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return video->isFullScreen() && video->isVisible(); }));

        way.close(*dialog, *viewer, model);
        EXPECT_TRUE(test::waitUntil([&] { return !dialog && !video; })) << "the viewer stays open";
        EXPECT_FALSE(MediaPreviewController::shared().isPresented());
        EXPECT_TRUE(window.isVisible());
    }
}

} // namespace
} // namespace quillmer
