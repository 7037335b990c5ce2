// Real playback of tiny generated videos (ffmpeg: H.264 and AAC in MP4, as cameras and phones
// write them) under an X server, through the client's player. Frames are read as the video view
// is given them.
#include "app/appFixture.h"
#include "support/privacySwitch.h"
#include "support/tempDir.h"
#include "testClip.h"
#include "ui/files/builtInMediaPreviewView.h"
#include "ui/files/gstVideoPlayer.h"
#include "ui/files/localFileThumb.h"
#include "ui/files/localMediaPreviewView.h"
#include "ui/files/mediaPreviewController.h"
#include "ui/files/videoFrameView.h"
#include "ui/files/videoPlayerPane.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

// Half a second of each colour in turn, 10 frames a second, H.264 with an AAC tone in MP4.
QString makeVideo(const test::TempDir& dir, const QString& name, const QStringList& colours)
{
    QStringList args{"-v", "error", "-y"};
    QString filter;
    for (int i = 0; i < colours.size(); ++i) {
        args << "-f"
             << "lavfi"
             << "-i" << QStringLiteral("color=c=%1:size=160x90:rate=10:duration=0.5").arg(colours[i]);
        filter += QStringLiteral("[%1:v]").arg(i);
    }
    filter += QStringLiteral("concat=n=%1:v=1[v]").arg(colours.size());
    args << "-f"
         << "lavfi"
         << "-i" << QStringLiteral("sine=frequency=440:duration=%1").arg(0.5 * double(colours.size()));
    const QString path = dir.filePath(name);
    args << "-filter_complex" << filter << "-map"
         << "[v]"
         << "-map" << QStringLiteral("%1:a").arg(colours.size()) << "-c:v"
         << "libx264"
         << "-pix_fmt"
         << "yuv420p"
         << "-c:a"
         << "aac"
         << "-f"
         << "mp4" << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

enum class Hue { red, green, blue, other };

Hue hueOf(const QImage& image)
{
    if (image.isNull())
        return Hue::other;
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
        return Hue::red;
    if (c.green() > 90 && c.red() < 90 && c.blue() < 90)
        return Hue::green;
    if (c.blue() > 180 && c.red() < 90 && c.green() < 90)
        return Hue::blue;
    return Hue::other;
}

// The hues of the frames a view shows, in order, one entry per change.
class FrameLog : public QObject {
public:
    explicit FrameLog(VideoFrameView* view)
    {
        connect(view, &VideoFrameView::frameChanged, this, [this](const QImage& frame) {
            if (frame.isNull())
                return;
            const Hue hue = hueOf(frame);
            if (hues.isEmpty() || hues.last() != hue)
                hues.append(hue);
        });
    }
    QList<Hue> hues;
};

// Whether the hues shown are those of a red-then-blue video played through. The view shows the
// latest frame when the GUI thread gets to it, and a late frame is skipped: on a machine too busy to
// keep up the blue half second can be lost, and the video ends on its last red frame. Nothing else
// may show.
bool playedRedThenBlue(const QList<Hue>& hues)
{
    return hues == QList<Hue>({Hue::red, Hue::blue}) || hues == QList<Hue>({Hue::red});
}

// What the player says, for failure messages.
std::string state(const VideoPlayerPane& pane)
{
    const GstVideoPlayer* p = pane.player();
    if (!p)
        return "no player";
    return QStringLiteral("loaded %1, state %2, position %3 of %4, error %5")
        .arg(p->isLoaded())
        .arg(int(p->state()))
        .arg(p->position())
        .arg(p->duration())
        .arg(p->errorString())
        .toStdString();
}

class Playback : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::hasFfmpeg())
            GTEST_SKIP() << "ffmpeg is installed by scripts/install-deps";
    }
    test::TempDir dir;
};

TEST_F(Playback, ViewerPlaysAndAnotherPresentReplacesTheVideo)
{
    const QString redBlue = makeVideo(dir, QStringLiteral("red-blue.mp4"), {"red", "blue"});
    const QString green = makeVideo(dir, QStringLiteral("green.mp4"), {"green"});
    ASSERT_FALSE(redBlue.isEmpty());
    ASSERT_FALSE(green.isEmpty());
    MediaPreviewController controller;
    controller.present({redBlue});
    test::ScratchPrivacy privacy;
    BuiltInMediaPreviewView view(controller, privacy.source());
    view.resize(800, 560);
    view.show();
    EXPECT_EQ(view.stageKind(), BuiltInMediaPreviewView::StageKind::video);
    VideoPlayerPane* pane = view.videoPane();
    FrameLog log(pane->videoView());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->hasEnded(); }, 15000)) << state(*pane);
    EXPECT_TRUE(playedRedThenBlue(log.hues)) << "hues shown: " << log.hues.size();

    // Presenting another video while open (still position 0) plays the new one.
    log.hues.clear();
    controller.present({green});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->hasEnded(); }, 15000)) << state(*pane);
    // Only the new video shows: the old one's last frame does not come back as its player goes.
    EXPECT_EQ(log.hues, QList<Hue>({Hue::green})) << "hues shown: " << log.hues.size();
}

TEST_F(Playback, VideoThatCannotPlaySaysSo)
{
    const QString broken = dir.write(QStringLiteral("broken.mp4"), QByteArray(4096, 'x'));
    MediaPreviewController controller;
    controller.present({broken});
    test::ScratchPrivacy privacy;
    BuiltInMediaPreviewView view(controller, privacy.source());
    view.show();
    VideoPlayerPane* pane = view.videoPane();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->failure().has_value(); }, 15000));
    auto* message = pane->findChild<QLabel*>(QStringLiteral("videoFailure"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    // Only the Chinese text: GStreamer's own English words are logged.
    EXPECT_EQ(message->text(), QStringLiteral("无法播放此视频（文件已损坏或格式不受支持）"));
    EXPECT_FALSE(pane->failure()->trimmed().isEmpty());
}

// An MP4 whose picture no installed decoder takes (its codec renamed to one nobody knows): the pane
// says which decoder is missing instead of playing the sound over a black picture, and nothing of
// the file plays on behind that text: no player remains, and its pipeline says nothing more (no
// position, no end) through the time its sound would have played. The healthy file opened next
// plays.
TEST_F(Playback, VideoWithoutItsDecoderSaysWhatIsMissingAndPlaysNothingOn)
{
    // Three seconds of picture and sound, so the sound would play on well past the failure.
    const QString made = makeVideo(dir, QStringLiteral("made.mp4"), {"red", "green", "blue", "red", "green", "blue"});
    ASSERT_FALSE(made.isEmpty());
    QFile in(made);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    ASSERT_TRUE(bytes.contains("avc1"));
    const QString unknown = dir.write(QStringLiteral("unknown.mp4"), bytes.replace("avc1", "zzzz"));
    VideoPlayerPane pane;
    pane.resize(400, 300);
    pane.show();
    // What the pane's players say once the pane has said it cannot play.
    int saidAfterFailure = 0;
    QPointer<GstVideoPlayer> watched;
    QObject::connect(&pane, &VideoPlayerPane::stateChanged, &pane, [&] {
        GstVideoPlayer* player = pane.player();
        if (!player || player == watched)
            return;
        watched = player;
        const auto afterFailure = [&] { saidAfterFailure += pane.failure().has_value() ? 1 : 0; };
        QObject::connect(player, &GstVideoPlayer::positionChanged, &pane, afterFailure);
        QObject::connect(player, &GstVideoPlayer::durationChanged, &pane, afterFailure);
        QObject::connect(player, &GstVideoPlayer::ended, &pane, afterFailure);
    });
    pane.load(unknown, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.failure().has_value(); }, 15000)) << state(pane);
    auto* message = pane.findChild<QLabel*>(QStringLiteral("videoFailure"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("无法播放此视频：本机缺少播放 MP4 视频")))
        << message->text().toStdString();
    EXPECT_FALSE(pane.isPlaying());
    EXPECT_EQ(pane.player(), nullptr) << state(pane);
    QTest::qWait(4000);
    EXPECT_EQ(saidAfterFailure, 0);
    EXPECT_FALSE(pane.hasEnded());

    pane.load(made, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.hasEnded() || pane.failure(); }, 20000)) << state(pane);
    EXPECT_FALSE(pane.failure().has_value()) << qPrintable(pane.failure().value_or(QString()));
    EXPECT_FALSE(pane.videoView()->frame().isNull());
}

// A file with sound and no picture plays through once: no frame ever comes, and that is not the
// video surface giving up, so nothing starts it over (its sound again with it).
TEST_F(Playback, SoundOnlyFilePlaysOnceAndIsNotStartedOver)
{
    const QString sound = dir.filePath(QStringLiteral("sound.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", "-c:a", "aac", "-f",
                  "mp4", sound});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
    VideoPlayerPane pane;
    pane.resize(400, 300);
    pane.show();
    // Each player the pane makes is one start of the file.
    int starts = 0;
    QPointer<GstVideoPlayer> current;
    QObject::connect(&pane, &VideoPlayerPane::stateChanged, &pane, [&] {
        if (pane.player() && (current.isNull() || current != pane.player())) {
            ++starts;
            current = pane.player();
        }
    });
    pane.load(sound, true);
    // Until it ends (or, without a sound device, stops with a stream error or stands still),
    // and past the pane's check for a picture 4 s after the start.
    (void)QTest::qWaitFor([&] { return pane.hasEnded() || pane.failure() || starts > 1; }, 6000);
    ASSERT_NE(pane.player(), nullptr);
    EXPECT_TRUE(pane.player()->isLoaded()) << state(pane);
    EXPECT_FALSE(pane.player()->hasVideo());
    EXPECT_EQ(starts, 1) << state(pane);
}

TEST_F(Playback, LocalThumbnailOfAVideoIsOneOfItsFrames)
{
    const QString redBlue = makeVideo(dir, QStringLiteral("thumb.mp4"), {"red", "blue"});
    ASSERT_FALSE(redBlue.isEmpty());
    MediaThumbnailLoader loader;
    LocalFileThumbView view(redBlue, 120, nullptr, &loader);
    view.resize(120, 120);
    view.show();
    EXPECT_EQ(view.state(), LocalFileThumb::State::loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.state() != LocalFileThumb::State::loading; }, 20000));
    EXPECT_EQ(view.state(), LocalFileThumb::State::ready);
}

class ConsumerPlayback : public Playback {
protected:
    void SetUp() override
    {
        Playback::SetUp();
        if (IsSkipped())
            return;
        folder = app.storeFolder(QStringLiteral("短视频"));
        folder.targetCategory = QStringLiteral("duanshipin");
        model = &app.makeModel();
    }
    test::AppFixture app;
    SyncFolder folder;
    AppModel* model = nullptr;
};

TEST_F(ConsumerPlayback, CoverFirstThenPlayAndPrivacyHidesTheCover)
{
    const QString video = makeVideo(dir, QStringLiteral("clip.mp4"), {"red", "blue"});
    ASSERT_FALSE(video.isEmpty());
    QImage yellow(90, 160, QImage::Format_RGB32);
    yellow.fill(Qt::yellow);
    QImage cyan = yellow;
    cyan.fill(Qt::cyan);
    // The pairing rules would pick "clip.jpg"; the listing paired "poster.png", and the sheet
    // shows what the listing (and so the card) shows.
    ASSERT_TRUE(cyan.save(dir.filePath(QStringLiteral("clip.jpg"))));
    const QString listed = dir.filePath(QStringLiteral("poster.png"));
    ASSERT_TRUE(yellow.save(listed));

    LocalMediaPreviewView view(*model, test::videoEntry(video, listed), folder);
    view.resize(960, 600);
    view.show();
    QSignalSpy cover(&view, &LocalMediaPreviewView::coverSettled);
    ASSERT_TRUE(cover.wait(10000));
    EXPECT_EQ(view.stageKind(), LocalMediaPreviewView::StageKind::cover);
    EXPECT_EQ(view.coverImage().pixelColor(10, 10), QColor(Qt::yellow));
    EXPECT_FALSE(view.videoPane()->isPlaying()) << "with a cover nothing plays until 播放";
    EXPECT_FALSE(view.showCoverButton()->isVisible());
    EXPECT_NEAR(double(view.stageBox()->width()) / view.stageBox()->height(), 0.5625, 0.02);
    // The cover fills the box; its play button sits 28 points above the box's bottom.
    EXPECT_EQ(view.stageBox()->height() - view.playButton()->geometry().bottom() - 1, 28);

    FrameLog log(view.videoPane()->videoView());
    view.playButton()->click();
    EXPECT_EQ(view.stageKind(), LocalMediaPreviewView::StageKind::video);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.hues.contains(Hue::red); }, 10000));
    EXPECT_TRUE(view.showCoverButton()->isVisible());
    view.showCoverButton()->click();
    EXPECT_EQ(view.stageKind(), LocalMediaPreviewView::StageKind::cover);
    EXPECT_FALSE(view.videoPane()->isPlaying());

    // Privacy mode: the cover is dropped and not decoded again; the stage says why.
    test::switchPrivacy(*model, true);
    EXPECT_TRUE(view.coverImage().isNull());
    EXPECT_FALSE(cover.wait(300));
    EXPECT_EQ(view.stageKind(), LocalMediaPreviewView::StageKind::cover);
}

TEST_F(ConsumerPlayback, PlaysToTheEndAndRestsOnTheLastFrame)
{
    const QString redBlue = makeVideo(dir, QStringLiteral("red-blue.mp4"), {"red", "blue"});
    ASSERT_FALSE(redBlue.isEmpty());
    QImage still(90, 160, QImage::Format_RGB32);
    still.fill(Qt::gray);
    const QString cover = dir.filePath(QStringLiteral("red-blue.png"));
    ASSERT_TRUE(still.save(cover));
    LocalMediaPreviewView view(*model, test::videoEntry(redBlue, cover), folder);
    view.resize(960, 600);
    view.show();
    QSignalSpy settled(&view, &LocalMediaPreviewView::coverSettled);
    ASSERT_TRUE(settled.wait(10000));
    VideoPlayerPane* pane = view.videoPane();
    FrameLog log(pane->videoView());
    view.playButton()->click();

    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->hasEnded(); }, 15000)) << state(*pane);
    ASSERT_TRUE(playedRedThenBlue(log.hues)) << "hues shown: " << log.hues.size();
    // At the end: paused on the last frame shown (blue, unless a busy machine lost it), the bar at
    // the end, the button offers to play.
    EXPECT_FALSE(pane->isPlaying());
    QTest::qWait(300);
    EXPECT_FALSE(pane->videoView()->frame().isNull());
    EXPECT_EQ(hueOf(pane->videoView()->frame()), log.hues.last());
    auto* slider = pane->findChild<QSlider*>(QStringLiteral("positionSlider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_GT(slider->maximum(), 0);
    EXPECT_EQ(slider->value(), slider->maximum());
    auto* play = pane->findChild<QToolButton*>(QStringLiteral("playPauseButton"));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->accessibleName(), "播放");

    // Playing again starts from the beginning.
    log.hues.clear();
    play->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.hues.contains(Hue::red); }, 10000)) << state(*pane);
    EXPECT_EQ(log.hues.first(), Hue::red);
}

TEST_F(ConsumerPlayback, WithoutCoverItPlaysAtOnceAndAnUndecodableCoverIsPassedOver)
{
    const QString video = makeVideo(dir, QStringLiteral("nocover.mp4"), {"green"});
    ASSERT_FALSE(video.isEmpty());
    {
        LocalMediaPreviewView view(*model, test::videoEntry(video, std::nullopt), folder);
        view.show();
        EXPECT_EQ(view.stageKind(), LocalMediaPreviewView::StageKind::video);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return view.videoPane()->isPlaying() || view.videoPane()->hasEnded(); }, 10000));
    }
    const QString bad = dir.write(QStringLiteral("bad.jpg"), "no picture");
    test::switchPrivacy(*model, true);
    LocalMediaPreviewView view(*model, test::videoEntry(video, bad), folder);
    test::switchPrivacy(*model, false);
    view.show();
    QSignalSpy cover(&view, &LocalMediaPreviewView::coverSettled);
    ASSERT_TRUE(cover.wait(10000));
    EXPECT_TRUE(view.coverFailed());
    EXPECT_EQ(view.stageKind(), LocalMediaPreviewView::StageKind::video);
    EXPECT_FALSE(view.videoPane()->isPlaying());
    EXPECT_FALSE(view.showCoverButton()->isVisible());
}

// Where the sheet and each control a user sees sit, in screen coordinates: what would be seen to
// move if anything moved.
QMap<QString, QRect> placesOf(QDialog& dialog)
{
    QMap<QString, QRect> places{{QStringLiteral("sheet"), dialog.geometry()}};
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w)
            || qobject_cast<QLabel*>(w) || qobject_cast<VideoFrameView*>(w);
        if (!w->isVisible() || !control)
            continue;
        const QString name = QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() + u' '
            + (qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text() : w->accessibleName());
        places.insert(name, QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    }
    return places;
}

// Pressing "播放" trades the cover for the video in the same place: the sheet keeps its geometry,
// every control stays where it was, the video and its controls take the cover's box, and the
// controls row does not move as the clock runs.
TEST_F(ConsumerPlayback, PlayingKeepsTheSheetAndItsControlsWhereTheyWere)
{
    const QString video = makeVideo(dir, QStringLiteral("steady.mp4"), {"red", "blue", "red", "blue"});
    ASSERT_FALSE(video.isEmpty());
    QImage still(90, 160, QImage::Format_RGB32);
    still.fill(Qt::gray);
    const QString cover = dir.filePath(QStringLiteral("steady.png"));
    ASSERT_TRUE(still.save(cover));
    QWidget window;
    window.resize(1200, 800);
    window.show();
    QPointer<QDialog> dialog = LocalMediaPreviewView::openSheet(*model, test::videoEntry(video, cover), folder,
                                                                &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* view = dialog->findChild<LocalMediaPreviewView*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->coverImage().isNull(); }, 10000));
    QTest::qWait(100);
    const QMap<QString, QRect> before = placesOf(*dialog);
    const QRect box(view->stageBox()->mapToGlobal(QPoint(0, 0)), view->stageBox()->size());

    VideoPlayerPane* pane = view->videoPane();
    FrameLog log(pane->videoView());
    view->playButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.hues.contains(Hue::red); }, 15000)) << state(*pane);
    QTest::qWait(100);
    const QMap<QString, QRect> playing = placesOf(*dialog);
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (playing.contains(it.key())) {
            EXPECT_EQ(playing.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
    // The video and its controls play inside the cover's box.
    EXPECT_EQ(QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size()), box);

    // Later in the video, the clock reads more: nothing has moved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.hues.size() >= 3 || pane->hasEnded(); }, 15000)) << state(*pane);
    EXPECT_EQ(placesOf(*dialog), playing);
    dialog->close();
}

} // namespace
} // namespace quillmer
