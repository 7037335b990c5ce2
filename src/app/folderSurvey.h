#pragma once

#include "app/coverBinding.h"
#include "model/syncTask.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <atomic>
#include <optional>

namespace quillmer {

// Everything a folder scan needs to know from the disk, gathered off the GUI thread so that
// applying it to the model is only look-ups, moves and bookkeeping.
struct FolderSurvey {
    struct Video {
        // Resolved, as the walk gives it.
        QString path;
        QString fileName;
        qint64 size = 0;
        std::optional<double> mtime;
        std::optional<CoverFile> cover;
        // The same file as the video before it (two links to one file).
        bool repeated = false;
        // Its key in the upload ledger (UploadLedger::ledgerId).
        QString ledgerId;
    };
    // In the walk's (natural path) order.
    QList<Video> videos;
    // For each video, the waiting task it becomes when neither a task nor the ledger knows it:
    // folder, path, size, time and cover bound; id and time stamp are the GUI thread's to give.
    // Built here, in a list with room for the model's current tasks behind them, so that the GUI
    // thread moves tasks instead of building them in fresh memory.
    QList<SyncTask> newTasks;
    qsizetype directoryCount = 0;
    // Directories with videos or sub-directories no path can name, where they lie in the folder
    // (VideoWalk::placeIn), with how many, in path order.
    QList<std::pair<QString, qsizetype>> unnamableEntries;

    // Walks `root` and pairs every video found with its cover, with a few helper threads of its
    // own. Blocking; any thread.
    // `roomForTasks`: how many existing tasks the task list will hold behind the new ones.
    static FolderSurvey take(const QString& root, const QUuid& folderId, qsizetype roomForTasks,
                             const std::atomic_bool* cancel = nullptr);
};

} // namespace quillmer
