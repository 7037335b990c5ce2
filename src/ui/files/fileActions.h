#pragma once

#include "model/localFileEntry.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

namespace quillmer {

class FileBrowserState;

// The browser's file operations on the model: rename, new folder, Trash, queueing the selection,
// and the upload actions of one entry. Each reports its outcome on the state's status line;
// `switchToTasks` (may be unset) asks the host for the task pane.
class FileActions {
public:
    FileActions(FileBrowserState& state, std::function<void()> switchToTasks);

    // The model trims the name and refuses a blank one or one with "/"; on success the listing is
    // read again and a selected path follows the rename. The disk is touched off the GUI thread.
    QCoro::Task<> commitRename(LocalFileEntry target, QString newName);
    // A new directory inside the directory shown, made off the GUI thread.
    QCoro::Task<> commitNewFolder(QString name);
    // Trashes the selection (a path inside a selected directory goes with it) off the GUI thread.
    // Success empties the selection; after a failure the paths that went leave it. The listing is
    // read again either way, since anything trashed before a failure is gone.
    QCoro::Task<> commitTrash();
    // Queues the selection's videos: a directory gives the videos below it, a file counts when
    // its name ends with a video suffix. `force` clears the ledger and queues again. A selected
    // path that no longer exists is dropped and never queued. The disk is read off the GUI
    // thread; the outcome arrives on the status line.
    QCoro::Task<> enqueueSelected(bool force);

    // One video or directory, as the row buttons and the menu run them. `fromMenu` says whether
    // the menu asked (its "加入上传队列" switches to the task pane even when nothing was queued).
    // A directory's videos are queued as a selection's are, and a video's the same way: the disk
    // is read off the GUI thread, in the order the user asked.
    QCoro::Task<> enqueueVideo(LocalFileEntry entry, bool fromMenu);
    QCoro::Task<> forceVideo(LocalFileEntry entry);
    QCoro::Task<> enqueueFolder(LocalFileEntry entry);
    QCoro::Task<> forceFolder(LocalFileEntry entry);
    // Asks the control plane for the file's asset; the answer arrives on the status line.
    QCoro::Task<> recheckAsset(LocalFileEntry entry);

private:
    // Queues the videos at or below the paths (again, with `force`) and reports on the status
    // line: `none` when nothing was queued, else `done` with the count between its two parts.
    // A non-empty queue switches to the task pane.
    struct Report {
        QString none;
        QString donePrefix;
        QString doneSuffix;
    };
    QCoro::Task<> queueVideosBelow(QStringList paths, bool force, Report report);
    // Queues one row's video (forced or not) and says on the status line how it went; with
    // `switchAfter`, a queued video switches to the task pane.
    QCoro::Task<> queueRow(LocalFileEntry entry, bool force, bool switchAfter);
    void switchToTasks() const;

    FileBrowserState& m_state;
    std::function<void()> m_switchToTasks;
};

} // namespace quillmer
