/*
 * Makes small JPEG and MP4 inputs at run time and drives a thumbnail request to its end.
 * Orientation is patched in as raw bytes, an EXIF segment for the JPEG and a track matrix for the
 * video, while the stored pixels stay unturned. The video needs an ffmpeg program on the path,
 * which hasFfmpeg() checks; makeVideo() returns an empty path when a step it checks fails.
 */
#pragma once

#include "support/tempDir.h"
#include "ui/kit/mediaThumbnailLoader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

// Media files the thumbnail tests make for themselves.
namespace quillmer::test {

// A JPEG whose EXIF orientation (6) says "turn 90° clockwise to show".
inline QByteArray jpegWithExifOrientation6(const QImage& image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    // Big-endian TIFF: the first directory starts at offset 8 and holds one entry, tag 0x0112 of
    // type SHORT, count 1, value 6, then a zero offset for "no next directory". The explicit
    // length 4 keeps the bytes after the embedded NUL.
    const QByteArray tiff = QByteArray("MM\0*", 4) + QByteArray::fromHex("00000008") + QByteArray::fromHex("0001")
        + QByteArray::fromHex("011200030000000100060000") + QByteArray::fromHex("00000000");
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the FFE1 marker: 6 + 26 bytes of payload
    // give 34, written high byte first as 00 22.
    const quint16 length = quint16(payload.size() + 2);
    QByteArray app1 = QByteArray::fromHex("FFE1");
    app1.append(char(length >> 8));
    app1.append(char(length & 0xff));
    app1.append(payload);
    // The segment goes right behind the two-byte start-of-image marker, ahead of whatever the
    // encoder wrote.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// Red on the left, blue on the right, so a turned picture can be told from an unturned one. An odd
// width gives blue the extra column: 5 wide is 2 red and 3 blue.
inline QImage halves(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    }
    return image;
}

inline bool hasFfmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

// A test-pattern video as cameras and phones write it: H.264 picture (H.265/HEVC when `hevc`) and
// AAC sound in MP4, `seconds` long; `rotated` writes a 90° display matrix into the track header.
inline QString makeVideo(const test::TempDir& dir, const QString& name, double seconds, bool rotated,
                         bool hevc = false)
{
    const QString path = dir.filePath(name);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc=size=320x180:rate=10:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                  QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:v",
                  hevc ? QStringLiteral("libx265") : QStringLiteral("libx264"), "-pix_fmt", "yuv420p", "-preset",
                  "ultrafast", "-c:a", "aac", "-shortest", "-f", "mp4", path});
    // False also when ffmpeg could not start or ran past 30 seconds.
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return {};
    if (rotated) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return {};
        QByteArray bytes = file.readAll();
        const qsizetype tkhd = bytes.indexOf("tkhd");
        if (tkhd < 0)
            return {};
        // Version 0 header: 40 bytes after the type, then the 3×3 matrix a b u c d v x y w.
        const QByteArray matrix = QByteArray::fromHex("00000000"
                                                      "00010000"
                                                      "00000000"
                                                      "FFFF0000"
                                                      "00000000"
                                                      "00000000"
                                                      "00000000"
                                                      "00000000"
                                                      "40000000");
        // The 36 new bytes replace 36 old ones, so box sizes and sample offsets in the file stay
        // valid. The entries are 16.16 fixed point (00010000 is 1, FFFF0000 is -1), except the
        // last column, which is 2.30.
        bytes.replace(tkhd + 4 + 40, matrix.size(), matrix);
        file.seek(0);
        file.write(bytes);
    }
    return path;
}

// Takes the first ready or failed signal of any request as the end, so the loader should have
// nothing else in flight. The spies are attached before load() so that a signal sent from within
// it is not missed.
inline std::optional<QImage> loadThrough(MediaThumbnailLoader& loader, const MediaThumbnailLoader::Request& r)
{
    QSignalSpy ready(&loader, &MediaThumbnailLoader::ready);
    QSignalSpy failed(&loader, &MediaThumbnailLoader::failed);
    loader.load(r);
    const bool done = QTest::qWaitFor([&] { return !ready.isEmpty() || !failed.isEmpty(); }, 20000);
    EXPECT_TRUE(done);
    return loader.cached(r.cacheKey, r.devicePixelRatio);
}

} // namespace quillmer::test
