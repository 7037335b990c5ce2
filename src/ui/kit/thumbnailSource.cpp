#include "ui/kit/thumbnailSource.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaPlayer>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTimer>
#include <QTransform>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtEndian>

#include <algorithm>
#include <cmath>

#include <zlib.h>

namespace quillmer::ThumbnailSource {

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
    return std::max(64, int(devicePixelRatio * pointSize * 2));
}

QImage boundedImage(const QImage& image, int maxPixel)
{
    const int w = std::max(image.width(), 1);
    const int h = std::max(image.height(), 1);
    if (std::max(w, h) <= maxPixel)
        return image;
    const double scale = double(maxPixel) / std::max(w, h);
    return image.scaled(std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale))),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<QImage> decodeImage(const QString& path, int maxPixel)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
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
    if (image.isNull())
        return std::nullopt;
    return boundedImage(image, maxPixel);
}

QByteArray desktopThumbnailUri(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
}

QString desktopThumbnailName(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(desktopThumbnailUri(path), QCryptographicHash::Md5).toHex())
        + QStringLiteral(".png");
}

namespace {

// The longest text value inflated from a chunk: a thumbnail's URI names a path of at most 4 KiB,
// three times that when percent-encoded. A longer value is not read.
constexpr qsizetype maxInflatedValue = 64 * 1024;
// What all compressed chunks of one file may inflate to together.
constexpr qsizetype maxInflatedTotal = 1024 * 1024;

// A zlib stream's content when it is whole and at most `limit` bytes long; none otherwise. The
// output buffer is the limit (and one byte to see a longer content), so a small stream that
// inflates to gigabytes costs no more than that.
std::optional<QByteArray> inflatedAtMost(const QByteArray& zlib, qsizetype limit)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    QByteArray out(limit + 1, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zlib.constData()));
    stream.avail_in = uInt(zlib.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const qsizetype produced = out.size() - qsizetype(stream.avail_out);
    inflateEnd(&stream);
    if (result != Z_STREAM_END || produced > limit)
        return std::nullopt;
    out.truncate(produced);
    return out;
}

} // namespace

QHash<QString, QString> pngTextChunks(const QString& pngPath)
{
    // Qt's readers fold "key: value" pairs and cut keys at the first ':', so "Thumb::URI" is read
    // here from the chunks themselves, up to IDAT: tEXt (Latin-1), zTXt (zlib, Latin-1; Qt's own
    // writer compresses longer values) and iTXt (UTF-8, plain or zlib).
    QHash<QString, QString> out;
    qsizetype inflateBudget = maxInflatedTotal;
    // Inflates within what is left of the file's budget; none for a value too long to read.
    const auto inflatedText = [&inflateBudget](const QByteArray& zlib) -> std::optional<QByteArray> {
        auto text = inflatedAtMost(zlib, std::min(maxInflatedValue, inflateBudget));
        if (text)
            inflateBudget -= text->size();
        return text;
    };
    QFile file(pngPath);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    if (file.read(8) != QByteArray::fromHex("89504E470D0A1A0A"))
        return out;
    while (true) {
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            break;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT" || type == "IEND" || length > (1u << 20))
            break;
        const QByteArray data = file.read(length);
        file.read(4); // CRC
        if (data.size() != qsizetype(length))
            break;
        const qsizetype nul = data.indexOf('\0');
        if (nul <= 0)
            continue;
        const QString key = QString::fromLatin1(data.left(nul));
        if (type == "tEXt") {
            out.insert(key, QString::fromLatin1(data.mid(nul + 1)));
        } else if (type == "zTXt" && data.size() > nul + 2) {
            if (const auto text = inflatedText(data.mid(nul + 2)))
                out.insert(key, QString::fromLatin1(*text));
        } else if (type == "iTXt" && data.size() > nul + 2) {
            // Compression flag, method, language tag, translated key, then the text.
            const bool compressed = data.at(nul + 1) == 1;
            const qsizetype lang = data.indexOf('\0', nul + 3);
            const qsizetype translated = lang < 0 ? -1 : data.indexOf('\0', lang + 1);
            if (translated < 0)
                continue;
            const QByteArray text = data.mid(translated + 1);
            if (!compressed)
                out.insert(key, QString::fromUtf8(text));
            else if (const auto plain = inflatedText(text))
                out.insert(key, QString::fromUtf8(*plain));
        }
    }
    return out;
}

std::optional<QImage> cachedDesktopThumbnail(const QString& path, int maxPixel)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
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
        if (kClasses[i].pixels >= maxPixel)
            order.append(i);
    }
    for (int i = 3; i >= 0; --i) {
        if (!order.contains(i))
            order.append(i);
    }
    const QString name = desktopThumbnailName(path);
    const QByteArray uri = desktopThumbnailUri(path);
    const QString mtime = QString::number(info.lastModified().toSecsSinceEpoch());
    for (int i : order) {
        const QString file = root + QLatin1String(kClasses[i].dir) + u'/' + name;
        if (!QFileInfo::exists(file))
            continue;
        // A stale entry is refused before its pixels are decoded.
        const QHash<QString, QString> keys = pngTextChunks(file);
        if (keys.value(QStringLiteral("Thumb::URI")).toUtf8() != uri)
            continue;
        if (keys.value(QStringLiteral("Thumb::MTime")) != mtime)
            continue;
        QImage image(file, "png");
        if (image.isNull())
            continue;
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

// The boxes inside an ISO media box's payload: type and payload, in order.
QList<std::pair<QByteArray, QByteArray>> childBoxes(const QByteArray& data)
{
    QList<std::pair<QByteArray, QByteArray>> boxes;
    qsizetype at = 0;
    while (at + 8 <= data.size()) {
        quint64 size = qFromBigEndian<quint32>(data.constData() + at);
        const QByteArray type = data.mid(at + 4, 4);
        qsizetype header = 8;
        if (size == 1 && at + 16 <= data.size()) {
            size = qFromBigEndian<quint64>(data.constData() + at + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(data.size() - at);
        }
        if (size < quint64(header) || size > quint64(data.size() - at))
            break;
        boxes.append({type, data.mid(at + header, qsizetype(size) - header)});
        at += qsizetype(size);
    }
    return boxes;
}

// The payload of the file's top-level "moov" box, read without loading the media data.
QByteArray movieBox(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    while (!file.atEnd()) {
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            break;
        quint64 size = qFromBigEndian<quint32>(head.constData());
        qint64 header = 8;
        if (size == 1) {
            const QByteArray large = file.read(8);
            if (large.size() < 8)
                break;
            size = qFromBigEndian<quint64>(large.constData());
            header = 16;
        } else if (size == 0) {
            size = quint64(file.size() - file.pos() + header);
        }
        if (size < quint64(header))
            break;
        if (head.mid(4, 4) == "moov") {
            if (size > (64u << 20))
                break;
            return file.read(qint64(size) - header);
        }
        if (!file.seek(file.pos() + qint64(size) - header))
            break;
    }
    return {};
}

QImage upright(const QImage& image, int degrees)
{
    const int turn = ((degrees % 360) + 360) % 360;
    if (turn == 0)
        return image;
    return image.transformed(QTransform().rotate(turn));
}

} // namespace

TrackTurn trackTurn(const QString& path)
{
    for (const auto& [type, trak] : childBoxes(movieBox(path))) {
        if (type != "trak")
            continue;
        QByteArray tkhd;
        bool video = false;
        for (const auto& [t, payload] : childBoxes(trak)) {
            if (t == "tkhd")
                tkhd = payload;
            if (t != "mdia")
                continue;
            for (const auto& [mt, mp] : childBoxes(payload)) {
                if (mt == "hdlr" && mp.mid(8, 4) == "vide")
                    video = true;
            }
        }
        if (!video || tkhd.isEmpty())
            continue;
        // Version 1 headers carry 64-bit times: the matrix starts 12 bytes later.
        const qsizetype matrixAt = tkhd.at(0) == 1 ? 52 : 40;
        if (tkhd.size() < matrixAt + 44)
            return {};
        const qint32 a = qFromBigEndian<qint32>(tkhd.constData() + matrixAt);
        const qint32 b = qFromBigEndian<qint32>(tkhd.constData() + matrixAt + 4);
        const int degrees = int(std::lround(std::atan2(double(b), double(a)) * 180.0 / M_PI));
        const QSize size(int(qFromBigEndian<quint32>(tkhd.constData() + matrixAt + 36) >> 16),
                         int(qFromBigEndian<quint32>(tkhd.constData() + matrixAt + 40) >> 16));
        return {((degrees % 360) + 360) % 360, size};
    }
    return {};
}

std::optional<QImage> videoFrame(const QString& path, int maxPixel, std::chrono::milliseconds deadline)
{
    QSemaphoreReleaser slot;
    if (!videoSlots().tryAcquire(1, int(deadline.count())))
        return std::nullopt;
    slot = QSemaphoreReleaser(videoSlots());

    QEventLoop loop;
    QMediaPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    player.setAudioOutput(nullptr);
    std::optional<QImage> result;
    qint64 targetMs = -1;

    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);

    auto chooseTarget = [&] {
        const qint64 duration = player.duration();
        // 1 s, 0.2 s or the start: the first that lies inside the video.
        for (qint64 t : {1000, 200}) {
            if (duration > t)
                return t;
        }
        return qint64(0);
    };
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::NoMedia) {
            loop.quit();
        } else if (status == QMediaPlayer::LoadedMedia && targetMs < 0) {
            targetMs = chooseTarget();
            if (targetMs > 0)
                player.setPosition(targetMs);
            player.play();
        } else if (status == QMediaPlayer::EndOfMedia && !result) {
            loop.quit();
        }
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, [&] { loop.quit(); });
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &loop, [&](const QVideoFrame& frame) {
        if (targetMs < 0 || result || !frame.isValid())
            return;
        // Frames from before the seek took effect are not the asked-for time.
        if (frame.startTime() >= 0 && frame.startTime() + 150'000 < targetMs * 1000)
            return;
        QImage image = frame.toImage();
        if (image.isNull())
            return;
        // GStreamer hands frames already turned by the track's orientation (and still names the
        // angle); another backend may not. A quarter turn is applied only while the picture still
        // has the track's stored, unturned shape.
        const TrackTurn turn = trackTurn(path);
        int degrees = turn.degrees ? turn.degrees : int(frame.rotationAngle());
        const bool quarter = degrees == 90 || degrees == 270;
        const bool unturned = turn.size.isValid() && !turn.size.isEmpty() && image.width() != image.height()
            && (image.width() > image.height()) == (turn.size.width() > turn.size.height());
        if (!quarter || !unturned)
            degrees = 0;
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
