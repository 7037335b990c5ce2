#include "mediaFixtures.h"
#include "taskFactory.h"
#include "ui/kit/mediaThumbnailLoader.h"
#include "ui/kit/thumbnailSource.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using namespace test;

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

    // Painting asks again too, though the file itself has not changed since it failed (as a video
    // frame that missed its deadline on a busy machine): the failure stays shown meanwhile.
    writeThumb(ThumbnailSource::desktopThumbnailUri(doc), mtime - 60);
    const MediaThumbnailLoader::Request painted{std::nullopt, doc, 48, 1, MediaThumbnailLoader::cacheKey(doc, 48)};
    QSignalSpy failed(&loader, &MediaThumbnailLoader::failed);
    loader.request(painted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 20000));
    writeThumb(ThumbnailSource::desktopThumbnailUri(doc), mtime);
    QSignalSpy ready(&loader, &MediaThumbnailLoader::ready);
    loader.request(painted);
    EXPECT_TRUE(loader.hasFailed(painted.cacheKey, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ready.isEmpty(); }, 20000));
    EXPECT_TRUE(loader.cached(painted.cacheKey, 1));
    qunsetenv("XDG_CACHE_HOME");
}

// A PNG chunk as the reader sees it (the CRC is not checked there).
QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    return chunk + type + data + QByteArray(4, '\0');
}

// A zTXt chunk: key, NUL, method 0, then the zlib stream (qCompress puts its size in front).
QByteArray zTxtChunk(const QByteArray& key, const QByteArray& text)
{
    return pngChunk("zTXt", key + QByteArray(1, '\0') + QByteArray(1, '\0') + qCompress(text, 9).mid(4));
}

// A small cache file can hold a text chunk that inflates to gigabytes: only values a thumbnail's
// keys can need are inflated, and a file's compressed chunks together are bounded too.
TEST(ThumbnailSourceTest, TextChunksInflateOnlyWhatIsRead)
{
    test::TempDir dir;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG"));
    }
    const qsizetype afterHeader = 8 + 25; // signature and IHDR
    QByteArray chunks = zTxtChunk("Thumb::URI", "file:///home/u/" + QByteArray(2000, 'a') + ".mp4")
        + zTxtChunk("Bomb", QByteArray(16 * 1024 * 1024, '\0'))
        + pngChunk("tEXt",
                   QByteArray("Thumb::MTime\0"
                              "1700000000",
                              23));
    // Twenty values of 60 KiB: each one may be read, all of them together may not.
    for (int i = 0; i < 20; ++i)
        chunks += zTxtChunk("Big" + QByteArray::number(i), QByteArray(60 * 1024, char('a' + i)));
    png.insert(afterHeader, chunks);
    const QString path = dir.write(QStringLiteral("bomb.png"), png);
    ASSERT_LT(QFileInfo(path).size(), 2 * 1024 * 1024);

    const QHash<QString, QString> keys = ThumbnailSource::pngTextChunks(path);
    EXPECT_EQ(keys.value(QStringLiteral("Thumb::URI")).size(), 2019);
    EXPECT_EQ(keys.value(QStringLiteral("Thumb::MTime")), QStringLiteral("1700000000"));
    EXPECT_FALSE(keys.contains(QStringLiteral("Bomb")));
    qsizetype inflatedTotal = 0;
    int bigRead = 0;
    for (int i = 0; i < 20; ++i) {
        const QString value = keys.value(QStringLiteral("Big%1").arg(i));
        if (value.isEmpty())
            continue;
        EXPECT_EQ(value, QString(60 * 1024, QChar(u'a' + i)));
        inflatedTotal += value.size();
        ++bigRead;
    }
    EXPECT_GE(bigRead, 15);
    EXPECT_LE(inflatedTotal, 1024 * 1024);
}

TEST(MediaThumbnailLoaderTest, APaintedThumbnailThatFailedComesBackOnceTheFileReads)
{
    test::TempDir dir;
    MediaThumbnailLoader loader;
    // A file still being copied: not yet an image.
    const QString path = dir.filePath(QStringLiteral("copying.png"));
    QFile partial(path);
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write(QByteArray("\x89PNG\r\n", 6));
    partial.close();
    const MediaThumbnailLoader::Request r{std::nullopt, path, 64, 1, MediaThumbnailLoader::cacheKey(path, 64)};
    QSignalSpy failed(&loader, &MediaThumbnailLoader::failed);
    loader.request(r);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 20000));
    EXPECT_TRUE(loader.hasFailed(r.cacheKey, 1));

    // The copy finished: the next paint's request loads it.
    ASSERT_TRUE(halves(40, 20).save(path));
    QSignalSpy ready(&loader, &MediaThumbnailLoader::ready);
    loader.request(r);
    // Failed until the retry succeeds, so its painters keep the glyph meanwhile.
    EXPECT_TRUE(loader.hasFailed(r.cacheKey, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ready.isEmpty(); }, 20000));
    EXPECT_TRUE(loader.cached(r.cacheKey, 1));
    EXPECT_FALSE(loader.hasFailed(r.cacheKey, 1));
    EXPECT_EQ(failed.size(), 1);
}

TEST(MediaThumbnailLoaderTest, TaskKeysFollowTheFilesModificationTimes)
{
    SyncTask t = makeTask(QStringLiteral("a.mp4"), SyncTaskStatus::uploading);
    t.coverLocalPath = QStringLiteral("/v/a.jpg");
    t.localMtime = 1000.25;
    t.coverLocalMtime = 2000.5;
    const QString key = MediaThumbnailLoader::cacheKey(t, 63.9);
    EXPECT_TRUE(key.startsWith(QStringLiteral("t:") + t.id.toString(QUuid::WithoutBraces).toUpper()));
    EXPECT_TRUE(key.endsWith(QStringLiteral("|s:63")));
    SyncTask changedVideo = t;
    changedVideo.localMtime = 1001.0;
    SyncTask changedCover = t;
    changedCover.coverLocalMtime = std::nullopt;
    EXPECT_NE(MediaThumbnailLoader::cacheKey(changedVideo, 63.9), key);
    EXPECT_NE(MediaThumbnailLoader::cacheKey(changedCover, 63.9), key);
    EXPECT_EQ(MediaThumbnailLoader::cacheKey(SyncTask(t), 63.9), key);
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
