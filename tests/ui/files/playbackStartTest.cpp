// When the viewer's player starts, under an X server: the pipeline negotiates with the video
// surface, which is there only once the display server has exposed the window. On a busy
// machine that comes well after show() returned.
#include "support/tempDir.h"
#include "testClip.h"
#include "ui/files/builtInMediaPreviewView.h"
#include "ui/files/mediaPreviewController.h"
#include "ui/files/videoPlayerPane.h"

#include <QMediaPlayer>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWindow>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

TEST(PlaybackStart, WaitsUntilTheWindowIsExposedThenPlaysToTheEnd)
{
    if (!test::hasFfmpeg())
        GTEST_SKIP() << "ffmpeg is installed by scripts/install-deps";
    test::TempDir dir;
    const QString clip = test::makeClip(dir, QStringLiteral("green.mov"), QStringLiteral("green"), 1);
    ASSERT_FALSE(clip.isEmpty());
    MediaPreviewController controller;
    controller.present({clip});
    BuiltInMediaPreviewView view(controller, false);
    view.resize(800, 560);
    // Shown outside the screen: mapped, but the display server exposes none of it, as while a
    // busy server has not got to it yet.
    view.move(5000, 5000);
    view.show();
    VideoPlayerPane* pane = view.videoPane();
    int frames = 0;
    QObject::connect(pane->videoSink(), &QVideoSink::videoFrameChanged, &view, [&](const QVideoFrame& frame) {
        if (frame.isValid())
            ++frames;
    });
    // Every start the show asked for has run by now; none may have begun without a surface.
    QTest::qWait(300);
    ASSERT_FALSE(view.windowHandle()->isExposed());
    EXPECT_EQ(pane->player(), nullptr);

    view.move(0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->hasEnded() || pane->failure(); }, 60000));
    EXPECT_FALSE(pane->failure()) << pane->failure()->toStdString();
    EXPECT_GT(frames, 0);
}

} // namespace
} // namespace quillmer
