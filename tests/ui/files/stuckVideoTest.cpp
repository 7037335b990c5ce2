// A video on a mount that stops answering (the FUSE file system the test holds) beside one on a
// local disk: the stuck one holds up neither the window nor the other player, says after its load
// patience that it cannot be played, goes at once with its pane, and its pipeline is freed once
// the mount answers again.
#include "support/stalledMount.h"
#include "support/tempDir.h"
#include "testClip.h"
#include "ui/files/pipelineThread.h"
#include "ui/files/videoFrameView.h"
#include "ui/files/videoPlayerPane.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace quillmer {
namespace {

using namespace std::chrono_literals;

// Whether any control of `pane` (a button or a slider) can be used.
bool anyControlEnabled(const VideoPlayerPane& pane)
{
    for (const QAbstractButton* button : pane.findChildren<QAbstractButton*>()) {
        if (button->isEnabled())
            return true;
    }
    for (const QAbstractSlider* slider : pane.findChildren<QAbstractSlider*>()) {
        if (slider->isEnabled())
            return true;
    }
    return false;
}

class StuckVideo : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::hasFfmpeg())
            GTEST_SKIP() << "ffmpeg is installed by scripts/install-deps";
        if (!mount.unavailable().isEmpty())
            GTEST_SKIP() << qPrintable(mount.unavailable());
    }
    void TearDown() override { mount.release(); }

    test::TempDir dir;
    test::StalledMount mount{dir.filePath(QStringLiteral("stall"))};
};

TEST_F(StuckVideo, HoldsUpNoOtherVideoSaysItCannotPlayAndIsFreedWhenTheMountAnswers)
{
    const QString clip = test::makeSoundClip(dir, QStringLiteral("local.mp4"), 1.5);
    ASSERT_FALSE(clip.isEmpty());
    // Played once first, so that what is timed below is the video's opening, not GStreamer
    // finding and loading its plug-ins on a busy machine.
    {
        VideoPlayerPane first;
        first.resize(320, 240);
        first.show();
        first.load(clip, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.hasEnded(); }, 20000));
    }
    mount.hold();
    constexpr auto patience = 3000ms;
    auto* stuck = new VideoPlayerPane;
    stuck->setLoadPatience(patience);
    stuck->resize(320, 240);
    stuck->show();
    QElapsedTimer sinceStuck;
    sinceStuck.start();
    stuck->load(mount.path(QStringLiteral("a.mp4")), true);
    ASSERT_TRUE(QTest::qWaitFor(test::threadWaitsOnFuse, 10000)) << "the stuck video never reached the mount";

    // The local video shows its picture at once and plays through.
    VideoPlayerPane other;
    other.resize(320, 240);
    other.show();
    other.load(clip, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !other.videoView()->frame().isNull(); }, 2000))
        << "no picture within 2 s while another video is stuck";
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.hasEnded(); }, 15000)) << "the local video did not play through";
    EXPECT_FALSE(other.failure().has_value());

    // The stuck one says it cannot play once its patience is up, not before; nothing of it can
    // be used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stuck->failure().has_value(); }, 15000))
        << "the stuck video never said it cannot play";
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(sinceStuck.elapsed(), qint64(patience.count() * 95 / 100));
    auto* message = stuck->findChild<QLabel*>(QStringLiteral("videoFailure"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("无法播放此视频"));
    EXPECT_FALSE(anyControlEnabled(*stuck));
    EXPECT_FALSE(stuck->isPlaying());
    EXPECT_EQ(stuck->player(), nullptr);

    // Its pane goes at once, the mount still holding the pipeline's call (the window would
    // otherwise have waited for the mount's watchdog, and heldTooLong() would say so).
    delete stuck;
    EXPECT_FALSE(mount.heldTooLong()) << "the window waited for the mount";
    EXPECT_TRUE(test::threadWaitsOnFuse());

    // Once the mount answers, the stuck pipeline is stopped and its thread ends; the other
    // player's thread stays with its player.
    mount.release();
    EXPECT_TRUE(QTest::qWaitFor([] { return PipelineThread::running() == 1; }, 20000))
        << PipelineThread::running() << " pipeline threads still run";
    EXPECT_FALSE(test::threadWaitsOnFuse());
}

} // namespace
} // namespace quillmer
