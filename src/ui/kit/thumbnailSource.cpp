#include "ui/kit/thumbnailSource.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>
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

} // namespace quillmer::ThumbnailSource
