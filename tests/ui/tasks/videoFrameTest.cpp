// Video frames for thumbnails, decoded from real clips that ffmpeg makes.
#include "mediaFixtures.h"
#include "taskFactory.h"
#include "ui/kit/thumbnailSource.h"

namespace quillmer {
namespace {

using namespace test;

// The bound of 128 applies to the longer side and the shape is kept, so a 16:9 clip gives 128 x
// 128 * 9 / 16 = 72. The turned clip must come out with the sides swapped, 72 by 128.
TEST(ThumbnailSourceTest, VideoFramesComeUprightAtTheirBound)
{
    if (!hasFfmpeg())
        GTEST_SKIP() << "ffmpeg is installed by scripts/install-deps";
    test::TempDir dir;
    const QString landscape = makeVideo(dir, QStringLiteral("land.mp4"), 2, false);
    const QString portrait = makeVideo(dir, QStringLiteral("turned.mp4"), 2, true);
    const QString shortClip = makeVideo(dir, QStringLiteral("short.mp4"), 0.3, false);
    const QString hevc = makeVideo(dir, QStringLiteral("hevc.mp4"), 2, false, true);
    // Stop here if a clip could not be made, so that a failed ffmpeg run is not mistaken for a
    // failed decode.
    ASSERT_FALSE(landscape.isEmpty());
    ASSERT_FALSE(hevc.isEmpty());
    ASSERT_FALSE(portrait.isEmpty());
    ASSERT_FALSE(shortClip.isEmpty());

    const auto land = ThumbnailSource::videoFrame(landscape, 128);
    // The assertion ends the test on an empty result, before the next line dereferences it.
    ASSERT_TRUE(land);
    EXPECT_EQ(land->size(), QSize(128, 72));
    const auto turned = ThumbnailSource::videoFrame(portrait, 128);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), QSize(72, 128));
    const auto fromHevc = ThumbnailSource::videoFrame(hevc, 128);
    ASSERT_TRUE(fromHevc);
    EXPECT_EQ(fromHevc->size(), QSize(128, 72));
    // Shorter than 1 s: a frame from inside it.
    EXPECT_TRUE(ThumbnailSource::videoFrame(shortClip, 128));
    EXPECT_FALSE(ThumbnailSource::videoFrame(dir.write(QStringLiteral("broken.mp4"), "no video here"), 128,
                                             std::chrono::seconds(5)));
}

TEST(ThumbnailSourceTest, NoFrameWithoutAPictureOrPastTheDeadline)
{
    if (!hasFfmpeg())
        GTEST_SKIP() << "ffmpeg is installed by scripts/install-deps";
    test::TempDir dir;
    const QString sound = dir.filePath(QStringLiteral("sound.mp4"));
    // A two-second sine tone encoded as AAC: a valid mp4 that has sound but no picture stream,
    // unlike the garbage file of the test above.
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac", "-f", "mp4", sound});
    // The exit code is read only once the process has finished; after 30 s without an end the &&
    // stops short and the test fails.
    ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
    EXPECT_FALSE(ThumbnailSource::videoFrame(sound, 128));

    // A deadline already passed gives nothing (a busy machine); the same file in time does.
    const QString clip = makeVideo(dir, QStringLiteral("clip.mp4"), 2, false);
    ASSERT_FALSE(clip.isEmpty());
    // Both calls read the same clip at the same bound, so only the zero deadline can account for
    // the empty result.
    EXPECT_FALSE(ThumbnailSource::videoFrame(clip, 128, std::chrono::milliseconds(0)));
    EXPECT_TRUE(ThumbnailSource::videoFrame(clip, 128));
}

TEST(MediaThumbnailLoaderTest, TaskPrefersItsCoverAndFallsBackToTheVideo)
{
    if (!hasFfmpeg())
        GTEST_SKIP() << "ffmpeg is installed by scripts/install-deps";
    test::TempDir dir;
    SyncTask task = test::makeTask(QStringLiteral("land.mp4"));
    task.localPath = makeVideo(dir, QStringLiteral("land.mp4"), 2, false);
    const QString cover = dir.filePath(QStringLiteral("cover.png"));
    // A square cover can be told from the 16:9 video by size alone, which is how the cases below
    // see which source was used.
    ASSERT_TRUE(halves(60, 60).save(cover));

    MediaThumbnailLoader loader;
    // Seconds are cut, not rounded: 63.9 ends the key in 63.
    EXPECT_EQ(MediaThumbnailLoader::cacheKey(task, 63.9).right(5), QStringLiteral("|s:63"));
    struct Case {
        const char* what;
        std::optional<QString> coverPath;
        QSize expected;
    };
    const QList<Case> cases{
        {"readable cover", cover, QSize(60, 60)},
        {"no cover", std::nullopt, QSize(128, 72)},
        {"unreadable cover path", dir.filePath(QStringLiteral("gone.jpg")), QSize(128, 72)},
        {"cover that is not an image", dir.write(QStringLiteral("fake.jpg"), "garbage"), QSize(128, 72)},
    };
    for (const Case& c : cases) {
        task.coverLocalPath = c.coverPath;
        // Made after the cover path is set, so the key comes from the task as this case loads it.
        const QString key = MediaThumbnailLoader::cacheKey(task, 64);
        const auto image = loadThrough(loader, {task.coverLocalPath, task.localPath, 64, 1, key});
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->size(), c.expected) << c.what;
    }
    EXPECT_GT(loader.cachedBytes(), 0);
}

} // namespace
} // namespace quillmer
