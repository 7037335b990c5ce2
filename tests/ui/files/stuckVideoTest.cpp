// Videos whose source stops answering: on a mount that stops answering (the FUSE file system the
// test holds) beside one on a local disk, and from a source that gives the beginning of its file
// and then nothing (a named pipe), before its first picture or while it plays. A stuck one holds
// up neither the window nor the other player, says after its patience that it cannot be played,
// goes at once with its pane, and its pipeline is freed once the source answers again; only a few
// may be stuck at once.
#include "support/stalledMount.h"
#include "support/stoppingPipe.h"
#include "support/tempDir.h"
#include "testClip.h"
#include "ui/files/gstVideoPlayer.h"
#include "ui/files/pipelineThread.h"
#include "ui/files/videoFrameView.h"
#include "ui/files/videoPlayerPane.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <system_error>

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

// Whether `pane` says, in place of the picture, that its video cannot play, with nothing of it
// left to use.
void expectCannotPlay(const VideoPlayerPane& pane)
{
    auto* message = pane.findChild<QLabel*>(QStringLiteral("videoFailure"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("无法播放此视频"));
    EXPECT_FALSE(anyControlEnabled(pane));
    EXPECT_FALSE(pane.isPlaying());
    EXPECT_EQ(pane.player(), nullptr);
}

// Times what the players of a pane do: since the latest began opening its file (where its load
// patience starts), and since its position last moved; counts the files they began to open.
class PlayerClock : public QObject {
public:
    explicit PlayerClock(VideoPlayerPane& pane)
    {
        // The pane says its state as it makes a player, before anything of it can arrive.
        connect(&pane, &VideoPlayerPane::stateChanged, this, [this, &pane] {
            GstVideoPlayer* player = pane.player();
            if (!player || player == m_watched)
                return;
            m_watched = player;
            connect(player, &GstVideoPlayer::openingFile, this, [this] {
                sinceOpening.start();
                ++openings;
            });
            connect(player, &GstVideoPlayer::positionChanged, this, [this](qint64 ms) {
                sinceMoved.start();
                furthest = std::max(furthest, ms);
            });
        });
    }
    QElapsedTimer sinceOpening;
    int openings = 0;
    QElapsedTimer sinceMoved;
    qint64 furthest = 0;

private:
    QPointer<GstVideoPlayer> m_watched;
};

constexpr auto patience = 3000ms;

class StoppingSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::hasFfmpeg())
            GTEST_SKIP() << "ffmpeg is installed by scripts/install-deps";
    }
    static QByteArray beginning(const QString& path, qsizetype bytes)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
    }
    // Shows `pane` with `within` as its patience (the test's short one unless given) and loads
    // `path` into it.
    static void open(VideoPlayerPane& pane, const QString& path, bool autoplay,
                     std::chrono::milliseconds within = patience)
    {
        pane.setLoadPatience(within);
        pane.resize(320, 240);
        pane.show();
        pane.load(path, autoplay);
    }
    // The pane, having said it cannot play, said so once its patience (`within`) counted from
    // `since` was up: not before, nor much later.
    static void expectSaidAfterPatience(const QElapsedTimer& since, std::chrono::milliseconds within = patience)
    {
        ASSERT_TRUE(since.isValid());
        // Qt's coarse timers may fire up to 5 % early.
        EXPECT_GE(since.elapsed(), qint64(within.count() * 95 / 100));
        EXPECT_LE(since.elapsed(), qint64(within.count() + 1000));
    }
    // Once the source answers (with the end of the file), the pipeline let go is freed.
    static void expectFreedOnceAnswered(test::StoppingPipe& pipe)
    {
        pipe.release();
        EXPECT_TRUE(QTest::qWaitFor([] { return PipelineThread::running() == 0; }, 20000))
            << PipelineThread::running() << " pipeline threads still run";
    }

    test::TempDir dir;
};

// Before its first picture: a few bytes of its head, or a good part of a file whose index comes
// last, are not a video that plays however long the pipeline answers queries.
TEST_F(StoppingSource, BeforeItsFirstPictureTheVideoSaysItCannotPlayAfterItsPatience)
{
    const QString shortClip = test::makeSoundClip(dir, QStringLiteral("short.mp4"), 1.5);
    const QString longClip = test::makeSoundClip(dir, QStringLiteral("long.mp4"), 12);
    ASSERT_FALSE(shortClip.isEmpty());
    ASSERT_FALSE(longClip.isEmpty());
    ASSERT_GT(QFile(longClip).size(), 2 * 65536);
    const struct {
        const char* what;
        QString clip;
        qsizetype bytes;
    } cases[] = {{"its first 256 bytes", shortClip, 256}, {"its first 64 KiB", longClip, 65536}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::StoppingPipe pipe(dir.path(), QString::fromLatin1(c.what).replace(u' ', u'-'),
                                beginning(c.clip, c.bytes));
        VideoPlayerPane pane;
        PlayerClock clock(pane);
        open(pane, pipe.path(), true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane.failure().has_value(); }, int(patience.count()) + 5000))
            << "still " << (pane.isPlaying() ? "playing" : "not playing") << ", no word";
        expectSaidAfterPatience(clock.sinceOpening);
        expectCannotPlay(pane);
        expectFreedOnceAnswered(pipe);
    }
}

// After its first pictures: a playing video whose position then stands still says so once it has
// stood still for its patience; a paused one on the same source waits as long as the user does.
// Both first open a healthy stream, which on a busy machine (a process's first video loads its
// decoders) can take longer than the test's short patience: they have the usual one.
TEST_F(StoppingSource, WhilePlayingAPositionThatStandsStillIsASourceThatStopped)
{
    constexpr auto usual = VideoPlayerPane::defaultLoadPatience;
    const QString clip = test::makeSoundClip(dir, QStringLiteral("stream.mp4"), 12, true);
    ASSERT_FALSE(clip.isEmpty());
    // About two seconds of the clip, its index first.
    const QByteArray head = beginning(clip, 32 * 1024);

    {
        test::StoppingPipe pipe(dir.path(), QStringLiteral("paused"), head);
        VideoPlayerPane paused;
        open(paused, pipe.path(), false, usual);
        // GStreamer starts first (building its plug-in registry, on a fresh home), which the
        // patience does not count.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !paused.videoView()->frame().isNull() || paused.failure(); }, 60000));
        ASSERT_FALSE(paused.failure().has_value()) << qPrintable(paused.failure().value_or(QString()));
        QTest::qWait(int(usual.count()) + 1000);
        EXPECT_FALSE(paused.failure().has_value()) << qPrintable(paused.failure().value_or(QString()));
    }

    test::StoppingPipe pipe(dir.path(), QStringLiteral("playing"), head);
    VideoPlayerPane pane;
    PlayerClock clock(pane);
    open(pane, pipe.path(), true, usual);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.failure().has_value(); }, 60000))
        << "still " << (pane.isPlaying() ? "playing" : "not playing") << " at " << clock.furthest << " ms, no word";
    // It played a while first: this is its position standing still, not its load.
    EXPECT_FALSE(pane.videoView()->frame().isNull());
    EXPECT_GE(clock.furthest, 500);
    expectSaidAfterPatience(clock.sinceMoved, usual);
    expectCannotPlay(pane);
    expectFreedOnceAnswered(pipe);
}

// A video that said it cannot play stays so while its window is hidden and shown again (minimised
// and restored) and when asked to play: no player starts behind the text, and no pipeline goes to
// the source that held the last one. Opening a video again plays it.
TEST_F(StoppingSource, AVideoThatSaidItCannotPlayStaysSoUntilAVideoIsOpenedAgain)
{
    const QString clip = test::makeSoundClip(dir, QStringLiteral("clip.mp4"), 1.5);
    ASSERT_FALSE(clip.isEmpty());
    test::StoppingPipe pipe(dir.path(), QStringLiteral("gave-up"), beginning(clip, 256));
    VideoPlayerPane pane;
    open(pane, pipe.path(), true);
    // How soon it says so is another test's matter; a busy machine may be slow to start GStreamer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.failure().has_value(); }, 20000));
    const int threads = PipelineThread::running();

    pane.hide();
    pane.show();
    EXPECT_FALSE(QTest::qWaitFor([&] { return pane.player() != nullptr; }, 1000)) << "a player started on a show";
    pane.play();
    EXPECT_FALSE(QTest::qWaitFor([&] { return pane.player() != nullptr; }, 1000)) << "a player started on play";
    EXPECT_EQ(PipelineThread::running(), threads);
    expectCannotPlay(pane);

    expectFreedOnceAnswered(pipe);
    // The healthy clip opens with the usual patience: a busy machine may take longer than the
    // test's short one to start it.
    pane.setLoadPatience(VideoPlayerPane::defaultLoadPatience);
    pane.load(clip, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.hasEnded() || pane.failure(); }, 20000));
    EXPECT_FALSE(pane.failure().has_value()) << qPrintable(pane.failure().value_or(QString()));
}

// A thread that the system will not start is a video that cannot play, not the end of the
// process; the next one plays once threads start again.
TEST_F(StoppingSource, AThreadThatCannotStartIsAVideoThatCannotPlay)
{
    const QString clip = test::makeSoundClip(dir, QStringLiteral("clip.mp4"), 1.5);
    ASSERT_FALSE(clip.isEmpty());
    PipelineThread::setStarter([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    VideoPlayerPane pane;
    pane.resize(320, 240);
    pane.show();
    pane.load(clip, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.failure().has_value(); }, 1000));
    expectCannotPlay(pane);
    PipelineThread::setStarter(nullptr);
    pane.load(clip, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.hasEnded() || pane.failure(); }, 20000));
    EXPECT_FALSE(pane.failure().has_value()) << qPrintable(pane.failure().value_or(QString()));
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

    // A clip on the local disk, played through once, so that what a test times or counts next is
    // the opening of videos, not GStreamer finding and loading its plug-ins; empty when it did
    // not play.
    QString playedLocalClip()
    {
        const QString clip = test::makeSoundClip(dir, QStringLiteral("local.mp4"), 1.5);
        if (clip.isEmpty())
            return {};
        VideoPlayerPane first;
        first.resize(320, 240);
        first.show();
        first.load(clip, true);
        return QTest::qWaitFor([&] { return first.hasEnded(); }, 20000) ? clip : QString();
    }

    QString clipOnMount(int i) const
    {
        return mount.path(QStringLiteral("many/clip%1.mp4").arg(i, 4, 10, QLatin1Char('0')));
    }

    test::TempDir dir;
    // With a directory of videos, "many/clip0000.mp4" on.
    test::StalledMount mount{dir.filePath(QStringLiteral("stall")), PipelineThread::maxStuck + 2};
};

TEST_F(StuckVideo, HoldsUpNoOtherVideoSaysItCannotPlayAndIsFreedWhenTheMountAnswers)
{
    const QString clip = playedLocalClip();
    ASSERT_FALSE(clip.isEmpty());
    mount.hold();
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
    expectCannotPlay(*stuck);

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

// A user going from video to video on a dead mount: each leaves a pipeline stuck on it, until the
// bound; past it a video says at once that it cannot play and starts no thread.
TEST_F(StuckVideo, OnlyAFewPipelinesAreStuckAtOnce)
{
    const QString local = playedLocalClip();
    ASSERT_FALSE(local.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([] { return PipelineThread::running() == 0; }, 20000));
    mount.hold();
    VideoPlayerPane pane;
    PlayerClock clock(pane);
    pane.resize(320, 240);
    pane.show();
    // The most pipeline threads seen at once: the stuck ones and the pane's own (with the sound
    // output's asking while its player starts).
    int most = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, &pane, [&] { most = std::max(most, PipelineThread::running()); });
    sample.start(5);
    for (int i = 0; i < PipelineThread::maxStuck; ++i) {
        pane.load(clipOnMount(i), true);
        // Its pipeline goes to the mount before the next video goes there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock.openings == i + 1; }, 10000));
        // Every pipeline so far stays stuck; the sound output's asking ends.
        EXPECT_TRUE(QTest::qWaitFor([&] { return PipelineThread::running() == i + 1; }, 5000))
            << PipelineThread::running() << " pipeline threads run";
        ASSERT_FALSE(pane.failure().has_value()) << i << ": " << qPrintable(pane.failure().value_or(QString()));
    }
    pane.teardown();
    ASSERT_TRUE(QTest::qWaitFor([] { return PipelineThread::stuck() == PipelineThread::maxStuck; }, 10000))
        << PipelineThread::stuck() << " stuck";

    // The next video on the mount, and one on a local disk too: neither can play now.
    for (const QString& path : {clipOnMount(PipelineThread::maxStuck), local}) {
        SCOPED_TRACE(path.toStdString());
        pane.load(path, true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pane.failure().has_value(); }, 500));
        expectCannotPlay(pane);
    }
    QTest::qWait(100);
    EXPECT_LE(most, PipelineThread::maxStuck + 1);
    EXPECT_EQ(PipelineThread::running(), PipelineThread::maxStuck);
    EXPECT_FALSE(mount.heldTooLong()) << "the window waited for the mount";

    // Once the mount answers, the stuck pipelines end, and videos play again.
    mount.release();
    EXPECT_TRUE(QTest::qWaitFor([] { return PipelineThread::running() == 0; }, 20000))
        << PipelineThread::running() << " pipeline threads still run";
    pane.load(local, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.hasEnded() || pane.failure(); }, 20000));
    EXPECT_FALSE(pane.failure().has_value()) << qPrintable(pane.failure().value_or(QString()));
}

} // namespace
} // namespace quillmer
