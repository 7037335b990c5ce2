#include "support/tempDir.h"
#include "taskFactory.h"
#include "ui/tasks/mediaThumbnailLoader.h"
#include "ui/tasks/thumbnailSource.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

// A JPEG whose EXIF orientation (6) says "turn 90° clockwise to show".
QByteArray jpegWithExifOrientation6(const QImage& image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    const QByteArray tiff = QByteArray("MM\0*", 4) + QByteArray::fromHex("00000008") + QByteArray::fromHex("0001")
        + QByteArray::fromHex("011200030000000100060000") + QByteArray::fromHex("00000000");
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const quint16 length = quint16(payload.size() + 2);
    QByteArray app1 = QByteArray::fromHex("FFE1");
    app1.append(char(length >> 8));
    app1.append(char(length & 0xff));
    app1.append(payload);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QImage halves(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w / 2; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    }
    return image;
}

bool hasFfmpeg() { return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(); }

// A 2 s test-pattern video (Motion JPEG in QuickTime, which GStreamer's good plugins decode);
// `rotated` writes a 90° display matrix into the track header.
QString makeVideo(const test::TempDir& dir, const QString& name, double seconds, bool rotated)
{
    const QString path = dir.filePath(name);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc=size=320x180:rate=10:duration=%1").arg(seconds), "-c:v", "mjpeg", "-q:v", "5",
                  path});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) return {};
    if (rotated) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite)) return {};
        QByteArray bytes = file.readAll();
        const qsizetype tkhd = bytes.indexOf("tkhd");
        if (tkhd < 0) return {};
        // Version 0 header: 40 bytes after the type, then the 3×3 matrix a b u c d v x y w.
        const QByteArray matrix = QByteArray::fromHex("00000000" "00010000" "00000000" "FFFF0000" "00000000"
                                                      "00000000" "00000000" "00000000" "40000000");
        bytes.replace(tkhd + 4 + 40, matrix.size(), matrix);
        file.seek(0);
        file.write(bytes);
    }
    return path;
}

std::optional<QImage> loadThrough(MediaThumbnailLoader& loader, const MediaThumbnailLoader::Request& r)
{
    QSignalSpy ready(&loader, &MediaThumbnailLoader::ready);
    QSignalSpy failed(&loader, &MediaThumbnailLoader::failed);
    loader.load(r);
    const bool done = QTest::qWaitFor([&] { return !ready.isEmpty() || !failed.isEmpty(); }, 20000);
    EXPECT_TRUE(done);
    return loader.cached(r.cacheKey, r.devicePixelRatio);
}

TEST(ThumbnailSourceTest, ImagesAreBoundedAndTurnedUpright)
{
    test::TempDir dir;
    const QString big = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(QImage(4000, 3000, QImage::Format_RGB32).save(big));
    const QString small = dir.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(halves(200, 100).save(small));
    // 64 points at scale 2: the bound is 256.
    const int bound = ThumbnailSource::pixelBound(64, 2);
    EXPECT_EQ(bound, 256);
    EXPECT_EQ(ThumbnailSource::pixelBound(10, 1), 64);
    EXPECT_EQ(ThumbnailSource::decodeImage(big, bound)->size(), QSize(256, 192));
    EXPECT_EQ(ThumbnailSource::decodeImage(small, bound)->size(), QSize(200, 100));

    const QString exif = dir.write(QStringLiteral("turned.jpg"), jpegWithExifOrientation6(halves(400, 200)));
    const std::optional<QImage> turned = ThumbnailSource::decodeImage(exif, bound);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), QSize(100, 200).scaled(256, 256, Qt::KeepAspectRatio));
    // The red left half ends on top after a clockwise turn.
    EXPECT_GT(qRed(turned->pixel(turned->width() / 2, 10)), 200);
    EXPECT_LT(qRed(turned->pixel(turned->width() / 2, turned->height() - 10)), 60);

    EXPECT_FALSE(ThumbnailSource::decodeImage(dir.write(QStringLiteral("bad.jpg"), "not an image"), bound));
}

TEST(ThumbnailSourceTest, DesktopThumbnailCountsOnlyForTheSameFileAndTime)
{
    test::TempDir dir;
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
    const QString doc = dir.write(QStringLiteral("文档 one.pdf"), "%PDF-1.4");
    QDir().mkpath(dir.filePath(QStringLiteral("cache/thumbnails/normal")));
    const QString thumbPath = dir.filePath(QStringLiteral("cache/thumbnails/normal/"))
        + ThumbnailSource::desktopThumbnailName(doc);
    auto writeThumb = [&](const QByteArray& uri, qint64 mtime) {
        QImage thumb(128, 96, QImage::Format_ARGB32);
        thumb.fill(Qt::green);
        thumb.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(uri));
        thumb.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        ASSERT_TRUE(thumb.save(thumbPath, "PNG"));
    };
    const qint64 mtime = QFileInfo(doc).lastModified().toSecsSinceEpoch();
    EXPECT_TRUE(ThumbnailSource::desktopThumbnailUri(doc).startsWith("file:///"));
    EXPECT_TRUE(ThumbnailSource::desktopThumbnailUri(doc).contains("%E6%96%87"));

    writeThumb(ThumbnailSource::desktopThumbnailUri(doc), mtime);
    const auto fresh = ThumbnailSource::cachedDesktopThumbnail(doc, 64);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->size(), QSize(64, 48));

    // The file changed after the thumbnail was made: stale, ignored.
    writeThumb(ThumbnailSource::desktopThumbnailUri(doc), mtime - 60);
    EXPECT_FALSE(ThumbnailSource::cachedDesktopThumbnail(doc, 64));
    // A thumbnail written for another file under this name.
    writeThumb("file:///elsewhere/other.pdf", mtime);
    EXPECT_FALSE(ThumbnailSource::cachedDesktopThumbnail(doc, 64));

    // Through the loader a stale entry is a miss that ends in failure (no other source).
    writeThumb(ThumbnailSource::desktopThumbnailUri(doc), mtime - 60);
    MediaThumbnailLoader loader;
    const QString key = MediaThumbnailLoader::cacheKey(doc, 32);
    EXPECT_FALSE(loadThrough(loader, {std::nullopt, doc, 32, 1, key}));
    EXPECT_TRUE(loader.hasFailed(key, 1));
    // Not cached as a failure for good: the next load tries again and finds the fresh one.
    writeThumb(ThumbnailSource::desktopThumbnailUri(doc), mtime);
    EXPECT_TRUE(loadThrough(loader, {std::nullopt, doc, 32, 1, key}));
    qunsetenv("XDG_CACHE_HOME");
}

TEST(ThumbnailSourceTest, VideoFramesComeUprightAtTheirBound)
{
    if (!hasFfmpeg()) GTEST_SKIP() << "ffmpeg is installed by scripts/install-deps";
    test::TempDir dir;
    const QString landscape = makeVideo(dir, QStringLiteral("land.mov"), 2, false);
    const QString portrait = makeVideo(dir, QStringLiteral("turned.mov"), 2, true);
    const QString shortClip = makeVideo(dir, QStringLiteral("short.mov"), 0.3, false);
    ASSERT_FALSE(landscape.isEmpty());
    ASSERT_FALSE(portrait.isEmpty());
    ASSERT_FALSE(shortClip.isEmpty());

    const auto land = ThumbnailSource::videoFrame(landscape, 128);
    ASSERT_TRUE(land);
    EXPECT_EQ(land->size(), QSize(128, 72));
    const auto turned = ThumbnailSource::videoFrame(portrait, 128);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), QSize(72, 128));
    // Shorter than 1 s: a frame from inside it.
    EXPECT_TRUE(ThumbnailSource::videoFrame(shortClip, 128));
    EXPECT_FALSE(ThumbnailSource::videoFrame(dir.write(QStringLiteral("broken.mp4"), "no video here"), 128,
                                             std::chrono::seconds(5)));
}

TEST(MediaThumbnailLoaderTest, TaskPrefersItsCoverAndFallsBackToTheVideo)
{
    if (!hasFfmpeg()) GTEST_SKIP() << "ffmpeg is installed by scripts/install-deps";
    test::TempDir dir;
    SyncTask task = test::makeTask(QStringLiteral("land.mov"));
    task.localPath = makeVideo(dir, QStringLiteral("land.mov"), 2, false);
    const QString cover = dir.filePath(QStringLiteral("cover.png"));
    ASSERT_TRUE(halves(60, 60).save(cover));

    MediaThumbnailLoader loader;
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
        const QString key = MediaThumbnailLoader::cacheKey(task, 64);
        const auto image = loadThrough(loader, {task.coverLocalPath, task.localPath, 64, 1, key});
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->size(), c.expected) << c.what;
    }
    EXPECT_GT(loader.cachedBytes(), 0);
}

TEST(MediaThumbnailLoaderTest, CacheIsBoundedByBytes)
{
    test::TempDir dir;
    MediaThumbnailLoader loader(200 * 1024);
    QStringList keys;
    for (int i = 0; i < 6; ++i) {
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
        ASSERT_TRUE(QImage(128, 128, QImage::Format_RGB32).save(path));
        keys.append(MediaThumbnailLoader::cacheKey(path, 64));
        ASSERT_TRUE(loadThrough(loader, {std::nullopt, path, 64, 1, keys.last()}));
    }
    // Six images of 64 KiB each do not fit into 200 KiB: the oldest went.
    EXPECT_LE(loader.cachedBytes(), 200 * 1024);
    EXPECT_FALSE(loader.cached(keys.first(), 1));
    EXPECT_TRUE(loader.cached(keys.last(), 1));
}

} // namespace
} // namespace quillmer
