#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <utility>

class QThreadPool;

namespace quillmer {

// What a walk of a folder's tree found.
struct RecursiveVideoScan {
    // The video files, each a regular file with symbolic links resolved, in natural path order.
    QStringList videos;
    // Sub-directories entered (the root not counted).
    qsizetype directoryCount = 0;
    // When asked for: each listed directory's cover candidates (CoverPairing::imageNames), empty
    // lists included.
    QHash<QString, QStringList> imagesByDirectory;
    // Directories holding videos (or sub-directories) whose names are not valid in the file
    // system's encoding, with how many: no path names them, so they are left out. In path order.
    QList<std::pair<QString, qsizetype>> unnamableEntries;
};

// The recursive walk of a folder for video files. It lists every directory once (file types
// from the listing, a status call only for links; a level of the tree at a time, several
// directories side by side), never enters hidden directories or the
// skipped names, never follows a link to a directory, and takes only entries that resolve to
// regular files (a dangling link or a directory named "x.mp4" is no video).
namespace VideoWalk {

// Lower-case extensions of video files.
const QSet<QString>& videoExts();
bool isVideoName(const QString& name);
// Directory names the walk never enters (exact, case-sensitive).
const QSet<QString>& skipDirectoryNames();

struct Options {
    bool collectImages = false;
    // Set from another thread to end the walk early (with what was found so far).
    const std::atomic_bool* cancel = nullptr;
    // Threads that list directories side by side; none: the walk starts its own for the call.
    QThreadPool* helpers = nullptr;
};

// How many threads a walk (or a folder survey) works with when it starts its own.
constexpr int kWalkHelperThreads = 4;

// Walks from `root` (resolved first). A root that cannot be listed gives nothing.
RecursiveVideoScan collect(const QString& root, const Options& options = {});

// Where `directory`, as a walk gives it (links resolved), lies in the folder at `root`: its path
// relative to the root, or the root's own name for the root itself. Blocking (resolves the root).
QString placeIn(const QString& root, const QString& directory);

} // namespace VideoWalk

} // namespace quillmer
