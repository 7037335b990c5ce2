#pragma once

#include "app/coverBinding.h"
#include "model/syncTask.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <optional>

namespace quillmer {

// What queueing local videos from the browser needs to know from the disk, gathered off the GUI
// thread: the videos at or below the paths asked for, in order, each with its file facts, paired
// cover and prepared task. Each directory is listed once, however many videos it holds.
struct LocalQueueSurvey {
    struct Video {
        // As the walk gives it (links resolved) or, for a path asked for itself, unchanged.
        QString path;
        QString fileName;
        // False when the path is gone or is not a regular file (links followed).
        bool regularFile = false;
        qint64 size = 0;
        std::optional<double> mtime;
        std::optional<CoverFile> cover;
    };
    QList<Video> videos;
    // For each video, the waiting task it becomes when queued anew: folder, path, name, size,
    // time, the force flag and the cover bound (a default task for a video that is no regular
    // file); id, time stamp and log line are the GUI thread's to give. Built here, in a list with
    // room for the model's current tasks behind them, so that the GUI thread moves tasks instead
    // of building them in fresh memory.
    QList<SyncTask> newTasks;
    // Directories holding videos (or sub-directories) whose names are not UTF-8, where they lie
    // in the folder (VideoWalk::placeIn), with how many, as the folder scan reports them: no path
    // reaches them, so they are not queued. A path asked for itself that is such a name counts in
    // its directory.
    QList<std::pair<QString, qsizetype>> unnamableEntries;
    // The paths asked for that do not exist (as given), and those whose names are not UTF-8 (they
    // count in `unnamableEntries` too).
    QStringList missing;
    QStringList unnamable;

    // What the tasks are made for.
    struct Batch {
        QUuid folderId;
        bool force = false;
        // The sync folder's directory, which the places of unnamable entries are relative to.
        QString folderRoot;
        // How many existing tasks the task list will hold behind the new ones.
        qsizetype roomForTasks = 0;
    };

    // For each path in turn: a directory gives every video below it (the folder scan's walk, in
    // natural path order), a file itself when its name is a video's, anything else nothing. A
    // video pairs its cover as a video queued on its own does (the generic names count as for
    // the only video of its directory). Blocking; any thread.
    static LocalQueueSurvey take(const QStringList& paths, const Batch& batch,
                                 const std::atomic_bool* cancel = nullptr);
};

} // namespace quillmer
