#pragma once

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

// The blocking steps behind a task or file thumbnail. Every function here runs on a worker
// thread and touches no shared state.
namespace quillmer::ThumbnailSource {

// Lower-case extensions decoded directly as images, and those tried for a video frame.
const QSet<QString>& imageExtensions();
const QSet<QString>& videoExtensions();

// Twice the on-screen pixel size, at least 64.
int pixelBound(double pointSize, double devicePixelRatio);

// Decodes an image, turned upright by its EXIF orientation and scaled so its longer side is at
// most `maxPixel` (smaller images stay as decoded). None when it cannot be decoded.
std::optional<QImage> decodeImage(const QString& path, int maxPixel);

// The freedesktop thumbnail cache's picture of the file ($XDG_CACHE_HOME/thumbnails), or none.
// A cached thumbnail counts only when its Thumb::URI names this file and its Thumb::MTime is the
// file's modification time; the smallest size class that covers `maxPixel` is tried first.
std::optional<QImage> cachedDesktopThumbnail(const QString& path, int maxPixel);
// The text chunks of a PNG file before its image data (tEXt, zTXt and iTXt), keys as written. A
// compressed value is read only when it inflates to at most 64 KiB, and all of a file's to 1 MiB.
QHash<QString, QString> pngTextChunks(const QString& pngPath);
// The file's URI as the thumbnail cache writes it, and the cache file name (MD5 of it).
QByteArray desktopThumbnailUri(const QString& path);
QString desktopThumbnailName(const QString& path);

// A frame of the video at 1 s, else at 0.2 s, else at the start, whichever lies inside the
// video; turned upright by the track's display matrix and scaled to `maxPixel`. Decoded with
// libavformat/libavcodec on the calling thread, which it holds at most about `deadline` (the
// reading of a slow file is cut off there too). None when the file has no video stream, its
// decoder is missing, it cannot be read or the deadline passed.
std::optional<QImage> videoFrame(const QString& path, int maxPixel,
                                 std::chrono::milliseconds deadline = std::chrono::seconds(8));

// Scales down to `maxPixel` on the longer side; an image within the bound stays as it is.
QImage boundedImage(const QImage& image, int maxPixel);

} // namespace quillmer::ThumbnailSource
