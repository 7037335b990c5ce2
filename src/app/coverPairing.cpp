/*
 * Finds the cover image that belongs to a video and reads size and time of files. findCover
 * resolves the folder, lists its images and hands both to choose, which tries name matches from
 * the most to the least specific. If the folder cannot be listed, a short set of exact names is
 * probed instead. A caller with many videos in one folder can build Candidates once and call
 * choose for each.
 */
#include "app/coverPairing.h"

#include "base/naturalOrder.h"
#include "platform/directoryListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <utility>

namespace quillmer::CoverPairing {

namespace {

// "A.JPG" gives "jpg"; a name without a dot gives an empty text, which matches no image extension.
QString lowerSuffix(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// The name without its last extension.
QString stemOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name whose only dot comes first is kept whole. Only the last extension goes, so
    // "ep1.cover.jpg" becomes "ep1.cover", which the ".cover" match in choose relies on.
    return dot <= 0 ? name : name.left(dot);
}

// Lower is better. Formats without a place of their own share the last rank, so an image of that
// kind wins only if no JPEG, PNG or WebP competes.
int rank(const QString& name)
{
    const QString ext = lowerSuffix(name);
    if (ext == u"jpg" || ext == u"jpeg")
        return 0;
    if (ext == u"png")
        return 1;
    if (ext == u"webp")
        return 2;
    return 9;
}

std::optional<QString> preferImage(QStringList names)
{
    if (names.isEmpty())
        return std::nullopt;
    if (names.size() == 1)
        return names.first();
    const NaturalOrder order;
    // Format decides first and natural name order second, so the choice does not hang on the order
    // of the listing: "a.png" loses to "b.jpg".
    std::stable_sort(names.begin(), names.end(), [&order](const QString& a, const QString& b) {
        const int ra = rank(a);
        const int rb = rank(b);
        if (ra != rb)
            return ra < rb;
        return order.compare(a, b) < 0;
    });
    return names.first();
}

QString joined(const QString& directory, const QString& name)
{
    // Keeps a root folder from giving "//name".
    if (directory.endsWith(u'/'))
        return directory + name;
    return directory + u'/' + name;
}

// Used only when the directory cannot be listed: a few exact names (stem as on disk), else the
// single image a plain listing finds.
std::optional<QString> fallbackExactNames(const QString& directory, const QString& stem)
{
    static const std::array<const char*, 10> suffixes = {".jpg",  ".jpeg", ".png",       ".webp",      ".JPG",
                                                         ".JPEG", ".PNG",  "_cover.jpg", "_cover.png", ".cover.jpg"};
    // The first hit wins, so the order of the table is the order of preference.
    for (const char* suffix : suffixes) {
        const QString candidate = joined(directory, stem + QLatin1String(suffix));
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    const QStringList names = QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                        | QDir::NoDotAndDotDot);
    QStringList images;
    for (const QString& name : names) {
        if (imageExts().contains(lowerSuffix(name)))
            images.append(name);
    }
    // With two or more images nothing tells which one belongs to the video, so none is taken.
    if (images.size() == 1)
        return joined(directory, images.first());
    return std::nullopt;
}

} // namespace

const QSet<QString>& imageExts()
{
    static const QSet<QString> exts = {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                       QStringLiteral("webp"), QStringLiteral("bmp"),  QStringLiteral("gif"),
                                       QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("tif"),
                                       QStringLiteral("tiff")};
    return exts;
}

// None means the folder could not be read, an empty list that it holds no images. choose probes
// exact names for the first and finds nothing for the second.
std::optional<QStringList> imageNames(const QString& directory)
{
    const std::optional<QList<DirectoryListing::Entry>> entries = DirectoryListing::read(directory);
    if (!entries)
        return std::nullopt;
    QStringList names;
    for (const DirectoryListing::Entry& entry : *entries) {
        if (entry.kind == DirectoryListing::Entry::Kind::file && !entry.name.startsWith(u'.')
            && imageExts().contains(lowerSuffix(entry.name)))
            names.append(entry.name);
    }
    return names;
}

// Works out the lower-case stems once. Both lists run in parallel, so names must not be changed
// afterwards without lowerStems.
Candidates::Candidates(QStringList imageNames)
    : names(std::move(imageNames))
{
    lowerStems.reserve(names.size());
    for (const QString& name : std::as_const(names))
        lowerStems.append(stemOf(name).toLower());
}

std::optional<QString> choose(const QString& directory, const QString& videoFileName,
                              const std::optional<QStringList>& images, qsizetype videosInDirectory)
{
    // An unreadable folder has to stay none here; an empty Candidates would switch off the
    // fallback.
    const std::optional<Candidates> candidates = images ? std::optional<Candidates>(Candidates(*images)) : std::nullopt;
    return choose(directory, videoFileName, candidates, videosInDirectory);
}

std::optional<QString> choose(const QString& directory, const QString& videoFileName,
                              const std::optional<Candidates>& images, qsizetype videosInDirectory)
{
    if (!images)
        return fallbackExactNames(directory, stemOf(videoFileName));
    // Lower-cased like the stems in Candidates, so "EP1.mp4" matches "ep1.JPG".
    const QString stem = stemOf(videoFileName).toLower();
    const QString underscore = stem + QStringLiteral("_cover");
    const QString dot = stem + QStringLiteral(".cover");
    QStringList exact, underscoreCover, dotCover, generic;
    for (qsizetype i = 0; i < images->names.size(); ++i) {
        const QString& name = images->names[i];
        const QString& base = images->lowerStems[i];
        // The tests are exclusive and the exact match comes first: for "cover.mp4" the image
        // "cover.jpg" is exact, not generic, and counts however many videos the folder holds.
        if (base == stem)
            exact.append(name);
        else if (base == underscore)
            underscoreCover.append(name);
        else if (base == dot)
            dotCover.append(name);
        else if (base == u"cover" || base == u"poster" || base == u"thumb" || base == u"thumbnail")
            generic.append(name);
    }
    std::optional<QString> chosen = preferImage(exact);
    if (!chosen)
        chosen = preferImage(underscoreCover);
    if (!chosen)
        chosen = preferImage(dotCover);
    // A lone image is taken whatever its name and however many videos lie beside it.
    if (!chosen && images->names.size() == 1)
        chosen = images->names.first();
    // With several videos a "cover.jpg" could belong to any of them, so general names count only
    // when there is one.
    if (!chosen && videosInDirectory == 1)
        chosen = preferImage(generic);
    if (!chosen)
        return std::nullopt;
    return joined(directory, *chosen);
}

std::optional<QString> findCover(const QString& videoPath, const QStringList& videosInFolder)
{
    const QFileInfo video(videoPath);
    // The canonical form makes folders reached through different symbolic links compare equal in
    // the count below. It is empty when the folder does not exist, hence the fallback.
    QString directory = QFileInfo(video.absolutePath()).canonicalFilePath();
    if (directory.isEmpty())
        directory = video.absolutePath();
    qsizetype videosHere = 0;
    // The video itself is counted only if the list contains it, so callers must include it.
    for (const QString& other : videosInFolder) {
        const QString parent = QFileInfo(QFileInfo(other).absolutePath()).canonicalFilePath();
        if (parent == directory)
            ++videosHere;
    }
    return choose(directory, video.fileName(), imageNames(directory), videosHere);
}

FileFacts fileFacts(const QString& path)
{
    // AT_FDCWD makes a relative path start from the working directory; an absolute path ignores
    // it.
    return fileFactsIn(AT_FDCWD, path);
}

// Takes a name relative to an open directory. Symbolic links are followed, so the facts are those
// of the target; a failed call gives default facts, not an error.
FileFacts fileFactsIn(int directoryFd, const QString& name)
{
    struct stat st {};
    if (::fstatat(directoryFd, QFile::encodeName(name).constData(), &st, 0) != 0)
        return {};
    // Seconds and nanoseconds are joined into one number: 12 s and 500000000 ns give 12.5.
    return FileFacts{qint64(st.st_size), double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9};
}

std::optional<double> fileMtime(const QString& path)
{
    return fileFacts(path).mtime;
}

qint64 fileSize(const QString& path)
{
    return fileFacts(path).size;
}

} // namespace quillmer::CoverPairing
