#include "app/folderSurvey.h"

#include "app/coverPairing.h"
#include "app/uploadLedger.h"
#include "app/videoWalk.h"

#include <QFile>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrent>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace quillmer {

namespace {

// Videos one helper looks at in a row before it takes the next stretch.
constexpr qsizetype kVideosPerStretch = 256;

// The directory part of a resolved path.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Status calls for files one directory at a time, relative to the open directory: the path up to
// it is looked up once for all its files instead of once a file. Same answers as by path.
class DirectoryFacts {
public:
    DirectoryFacts() = default;
    DirectoryFacts(const DirectoryFacts&) = delete;
    DirectoryFacts& operator=(const DirectoryFacts&) = delete;
    ~DirectoryFacts() { close(); }

    // `name` in `directory`; `path` is the two joined.
    CoverPairing::FileFacts of(const QString& directory, const QString& name, const QString& path)
    {
        if (!m_directory || *m_directory != directory) {
            close();
            m_directory = directory;
            m_fd = ::open(QFile::encodeName(directory).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        return m_fd >= 0 ? CoverPairing::fileFactsIn(m_fd, name) : CoverPairing::fileFacts(path);
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    std::optional<QString> m_directory;
    int m_fd = -1;
};

} // namespace

FolderSurvey FolderSurvey::take(const QString& root, const QUuid& folderId, qsizetype roomForTasks,
                                const std::atomic_bool* cancel)
{
    QThreadPool helpers;
    helpers.setMaxThreadCount(VideoWalk::kWalkHelperThreads);
    VideoWalk::Options options;
    options.collectImages = true;
    options.cancel = cancel;
    options.helpers = &helpers;
    RecursiveVideoScan walk = VideoWalk::collect(root, options);
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };

    // Videos per directory decide whether a generic cover name may serve one of them. A video
    // reached through a link may live in a directory the walk never listed: it is listed here.
    QHash<QString, qsizetype> videosPerDirectory;
    for (const QString& path : std::as_const(walk.videos)) {
        const QString directory = parentOf(path);
        if (++videosPerDirectory[directory] == 1 && !walk.imagesByDirectory.contains(directory)) {
            if (const std::optional<QStringList> listed = CoverPairing::imageNames(directory))
                walk.imagesByDirectory.insert(directory, *listed);
        }
    }

    FolderSurvey survey;
    survey.directoryCount = walk.directoryCount;
    for (const auto& [directory, count] : walk.unnamableEntries)
        survey.unnamableEntries.append({VideoWalk::placeIn(root, directory), count});

    // Each video's status call, cover and ledger key, in stretches side by side: the status calls
    // are most of the time. Every video is written only by the helper that owns its stretch.
    // Read-only from here on, by every helper at once.
    const QStringList& paths = walk.videos;
    const QHash<QString, QStringList>& imagesByDirectory = walk.imagesByDirectory;
    const qsizetype total = paths.size();
    survey.videos.resize(total);
    Video* videos = survey.videos.data();
    struct Stretch {
        qsizetype from = 0;
        qsizetype to = 0;
        bool done = false;
    };
    std::vector<Stretch> stretches;
    for (qsizetype from = 0; from < total; from += kVideosPerStretch)
        stretches.push_back({from, std::min(total, from + kVideosPerStretch)});
    const auto examine = [&](Stretch& stretch) {
        if (cancelled())
            return;
        DirectoryFacts factsIn;
        std::optional<QString> candidatesOf;
        std::optional<CoverPairing::Candidates> candidates;
        for (qsizetype i = stretch.from; i < stretch.to; ++i) {
            Video& video = videos[i];
            const QString& path = paths[i];
            video.path = path;
            video.repeated = i > 0 && paths[i - 1] == path;
            const QString directory = parentOf(path);
            video.fileName = path.mid(directory.size() == 1 ? 1 : directory.size() + 1);
            const CoverPairing::FileFacts facts = factsIn.of(directory, video.fileName, path);
            video.size = facts.size;
            video.mtime = facts.mtime;
            video.ledgerId = UploadLedger::ledgerId(folderId, path, video.size, video.mtime);
            // A directory's videos mostly follow each other: its images are prepared once for them.
            if (!candidatesOf || *candidatesOf != directory) {
                candidatesOf = directory;
                const auto images = imagesByDirectory.constFind(directory);
                candidates.reset();
                if (images != imagesByDirectory.constEnd())
                    candidates.emplace(*images);
            }
            if (const std::optional<QString> cover = CoverPairing::choose(directory, video.fileName, candidates,
                                                                          videosPerDirectory.value(directory))) {
                const QString coverName = cover->mid(cover->lastIndexOf(u'/') + 1);
                const CoverPairing::FileFacts coverFacts = factsIn.of(directory, coverName, *cover);
                video.cover = CoverFile{*cover, coverFacts.size, coverFacts.mtime};
            }
        }
        stretch.done = true;
    };
    QtConcurrent::blockingMap(&helpers, stretches, examine);
    // A cancelled walk keeps the videos up to the first stretch left undone.
    const auto undone = std::find_if(stretches.begin(), stretches.end(), [](const Stretch& s) { return !s.done; });
    if (undone != stretches.end())
        survey.videos.resize(undone->from);

    // The would-be new tasks, in one list with room for the model's tasks behind them.
    survey.newTasks.reserve(survey.videos.size() + roomForTasks);
    for (const Video& video : std::as_const(survey.videos)) {
        SyncTask task;
        task.folderId = folderId;
        task.localPath = video.path;
        task.fileName = video.fileName;
        task.sizeBytes = video.size;
        task.status = SyncTaskStatus::waiting;
        task.localMtime = video.mtime;
        CoverBinding::apply(task, video.cover, std::nullopt);
        survey.newTasks.append(std::move(task));
    }
    return survey;
}

} // namespace quillmer
