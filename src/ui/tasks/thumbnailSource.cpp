/*
 * Makes bounded still images of media files in three ways: by decoding an image, by reading the
 * desktop's thumbnail cache, and by taking one frame from a video. Each way ends in
 * boundedImage(), which shrinks but does not enlarge, so a result can be smaller than asked for.
 * Failure is an empty optional, with no reason given. videoFrame() blocks its caller and runs a
 * local event loop until it has a frame, an error or a timeout.
 */
#include "ui/tasks/thumbnailSource.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTimer>
#include <QTransform>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>

namespace quillmer::ThumbnailSource {

// The entries, like the video ones below, are lower case without a dot and match exactly, so a
// suffix has to be lower-cased before the lookup.
const QSet<QString>& imageExtensions()
{
    static const QSet<QString> exts{"jpg", "jpeg", "png", "webp", "gif", "heic", "heif", "bmp", "tif", "tiff"};
    return exts;
}

const QSet<QString>& videoExtensions()
{
    static const QSet<QString> exts{"mp4", "mov", "m4v", "mkv", "avi"};
    return exts;
}

int pixelBound(double pointSize, double devicePixelRatio)
{
    // Twice the size in device pixels, but at least 64: 48 points at ratio 2 give 192, and 10
    // points at ratio 1 give 64 instead of 20.
    return std::max(64, int(devicePixelRatio * pointSize * 2));
}

QImage boundedImage(const QImage& image, int maxPixel)
{
    const int w = std::max(image.width(), 1);
    const int h = std::max(image.height(), 1);
    if (std::max(w, h) <= maxPixel) return image;
    const double scale = double(maxPixel) / std::max(w, h);
    // A 4000 × 3000 image with a bound of 512 becomes 512 × 384. The lower limit of 1 matters for
    // thin images: 5000 × 2 with a bound of 500 would otherwise round to a height of 0.
    return image.scaled(std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale))),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<QImage> decodeImage(const QString& path, int maxPixel)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The format comes from the data, so a file with the wrong suffix can still be read.
    reader.setDecideFormatFromContent(true);
    // Let formats that can decode at a smaller size (JPEG) do so; the size read is before the
    // EXIF turn, which leaves the longer side where it is.
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > maxPixel) {
        const double scale = double(maxPixel) / std::max(size.width(), size.height());
        reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * scale))),
                                   std::max(1, int(std::lround(size.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // Does the shrinking when the reader could not tell the size beforehand and the image was
    // decoded in full.
    return boundedImage(image, maxPixel);
}

QByteArray desktopThumbnailUri(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
}

QString desktopThumbnailName(const QString& path)
{
    return QString::fromLatin1(
               QCryptographicHash::hash(desktopThumbnailUri(path), QCryptographicHash::Md5).toHex())
        + QStringLiteral(".png");
}

std::optional<QImage> cachedDesktopThumbnail(const QString& path, int maxPixel)
{
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/thumbnails/");
    struct SizeClass {
        const char* dir;
        int pixels;
    };
    static constexpr SizeClass kClasses[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
    // The smallest class that covers the bound first, then the larger ones, then the smaller ones.
    QList<int> order;
    for (int i = 0; i < 4; ++i) {
        if (kClasses[i].pixels >= maxPixel) order.append(i);
    }
    // Adds the classes below the bound, largest first. A bound of 200 gives 256, 512, 1024, then
    // 128; a bound of 600 gives 1024, 512, 256, 128.
    for (int i = 3; i >= 0; --i) {
        if (!order.contains(i)) order.append(i);
    }
    const QString name = desktopThumbnailName(path);
    const QByteArray uri = desktopThumbnailUri(path);
    // Compared as text in whole seconds with the time stored in the thumbnail; any difference
    // marks the entry as stale. A stale or unreadable entry only moves the search on to the next
    // class.
    const QString mtime = QString::number(info.lastModified().toSecsSinceEpoch());
    for (int i : order) {
        const QString file = root + QLatin1String(kClasses[i].dir) + u'/' + name;
        if (!QFileInfo::exists(file)) continue;
        QImageReader reader(file, "png");
        // The text keys come with the header; a stale entry is refused before its pixels are read.
        if (reader.text(QStringLiteral("Thumb::URI")).toUtf8() != uri) continue;
        if (reader.text(QStringLiteral("Thumb::MTime")) != mtime) continue;
        QImage image = reader.read();
        if (image.isNull()) continue;
        return boundedImage(image, maxPixel);
    }
    return std::nullopt;
}

namespace {

// Media pipelines are heavy: two at a time across the process.
QSemaphore& videoSlots()
{
    static QSemaphore semaphore(2);
    return semaphore;
}

QImage upright(const QImage& image, int degrees)
{
    // Brings any angle into 0 to 359, negative ones included: -90 becomes 270 and 450 becomes 90.
    const int turn = ((degrees % 360) + 360) % 360;
    if (turn == 0) return image;
    return image.transformed(QTransform().rotate(turn));
}

} // namespace

std::optional<QImage> videoFrame(const QString& path, int maxPixel, std::chrono::milliseconds deadline)
{
    // Declared before the player so that it is destroyed after it: the slot becomes free only once
    // the pipeline is gone. It stays empty until the slot is acquired, so a timeout releases
    // nothing.
    QSemaphoreReleaser slot;
    // The wait for a slot has its own deadline and the timer below starts afresh, so a call can
    // take about twice the given time.
    if (!videoSlots().tryAcquire(1, int(deadline.count()))) return std::nullopt;
    slot = QSemaphoreReleaser(videoSlots());

    QEventLoop loop;
    QMediaPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    player.setAudioOutput(nullptr);
    std::optional<QImage> result;
    // Negative until the media is loaded; frames are ignored until then, and the target is chosen
    // only once.
    qint64 targetMs = -1;

    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);

    auto chooseTarget = [&] {
        // A length of 5000 ms gives 1000, 800 ms gives 200, and 150 ms or an unknown length of 0
        // gives the start.
        const qint64 duration = player.duration();
        // 1 s, 0.2 s or the start: the first that lies inside the video.
        for (qint64 t : {1000, 200}) {
            if (duration > t) return t;
        }
        return qint64(0);
    };
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::NoMedia) {
            loop.quit();
        } else if (status == QMediaPlayer::LoadedMedia && targetMs < 0) {
            targetMs = chooseTarget();
            if (targetMs > 0) player.setPosition(targetMs);
            player.play();
        } else if (status == QMediaPlayer::EndOfMedia && !result) {
            loop.quit();
        }
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, [&] { loop.quit(); });
    // Keeps the first usable frame near the target. Frame times are in microseconds and the target
    // in milliseconds, hence the factor of 1000. For a target of 1000, a frame at 850,000 is taken
    // and one at 849,999 is not; a frame without a start time is accepted.
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &loop, [&](const QVideoFrame& frame) {
        if (targetMs < 0 || result || !frame.isValid()) return;
        // Frames from before the seek took effect are not the asked-for time.
        if (frame.startTime() >= 0 && frame.startTime() + 150'000 < targetMs * 1000) return;
        QImage image = frame.toImage();
        if (image.isNull()) return;
        int degrees = int(frame.rotationAngle());
        // If the frame itself reports no turn, the orientation in the file's metadata is used.
        if (degrees == 0) degrees = player.metaData().value(QMediaMetaData::Orientation).toInt();
        result = boundedImage(upright(image, degrees), maxPixel);
        loop.quit();
    });

    player.setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    limit.start(deadline);
    loop.exec();
    player.stop();
    return result;
}

} // namespace quillmer::ThumbnailSource
