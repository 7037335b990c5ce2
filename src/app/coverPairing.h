#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// How a video finds its cover image beside it on disk. A video "clip.mp4" takes, in this order:
// an image named "clip" (any case), "clip_cover", "clip.cover"; else the only image of its
// directory; else, when it is the only video of its directory, a generic "cover", "poster",
// "thumb" or "thumbnail". Within a group a JPEG beats a PNG beats a WebP beats the rest, then
// names in natural order.
namespace quillmer::CoverPairing {

// Lower-case extensions of the images a cover may be.
const QSet<QString>& imageExts();

// The cover of a video, or none. `videosInFolder` are the videos the caller is working through:
// the generic names serve only a directory that holds exactly one of them.
std::optional<QString> findCover(const QString& videoPath, const QStringList& videosInFolder);

// The cover images a directory offers, as the pairing sees them: names of entries that are not
// hidden, resolve to regular files and carry an image extension, in listing order. None when the
// directory cannot be listed.
std::optional<QStringList> imageNames(const QString& directory);

// The pairing for a video named `videoFileName` in `directory` (its parent, symbolic links
// resolved), given the directory's `images` (none when it could not be listed: then only a few
// exact names are tried) and how many of the caller's videos live in that directory.
std::optional<QString> choose(const QString& directory, const QString& videoFileName,
                              const std::optional<QStringList>& images, qsizetype videosInDirectory);

// A directory's images prepared once for the pairing of many of its videos: each name with its
// lower-case stem.
struct Candidates {
    explicit Candidates(QStringList imageNames);
    QStringList names;
    QStringList lowerStems;
};
// The same pairing from prepared images.
std::optional<QString> choose(const QString& directory, const QString& videoFileName,
                              const std::optional<Candidates>& images, qsizetype videosInDirectory);

// Seconds since 1970 of the file's last content change (links followed); none when unreadable.
std::optional<double> fileMtime(const QString& path);
// The file's size in bytes (links followed); 0 when unreadable.
qint64 fileSize(const QString& path);
// Both from one status call.
struct FileFacts {
    qint64 size = 0;
    std::optional<double> mtime;
};
FileFacts fileFacts(const QString& path);
// The same for `name` in the open directory `directoryFd` (a path relative to it), which spares
// the look-up of the directory's own path.
FileFacts fileFactsIn(int directoryFd, const QString& name);

} // namespace quillmer::CoverPairing
