/*
 * Reads what a cover file looks like on disk and binds it to a task. The decision compares the new
 * facts with those the task holds from the last binding, so the comparison has to come before the
 * fields are overwritten.
 */
#include "app/coverBinding.h"

#include "app/coverPairing.h"

#include <QFileInfo>

#include <cmath>

namespace quillmer {

CoverFile CoverFile::at(const QString& path)
{
    const CoverPairing::FileFacts facts = CoverPairing::fileFacts(path);
    return CoverFile{path, facts.size, facts.mtime};
}

namespace CoverBinding {

void apply(SyncTask& task, const std::optional<CoverFile>& cover, std::optional<bool> ledgerCoverUploaded)
{
    const std::optional<QString> newPath = cover ? std::optional<QString>(cover->path) : std::nullopt;
    const std::optional<double> newMtime = cover ? cover->mtime : std::nullopt;
    const qint64 newSize = cover ? cover->size : 0;

    const bool samePath = task.coverLocalPath == newPath;
    bool changed = false;
    if (samePath && newPath && !newPath->isEmpty()) {
        // Times are compared only if both are known: 100.0 against 100.4 is the same file, 100.0
        // against 100.6 a changed one.
        if (newMtime && task.coverLocalMtime && std::abs(*newMtime - *task.coverLocalMtime) > 0.5)
            changed = true;
        else if (newSize > 0 && task.coverSizeBytes > 0 && newSize != task.coverSizeBytes)
            changed = true;
    }

    task.coverLocalPath = newPath;
    task.coverFileName = cover ? std::optional<QString>(QFileInfo(cover->path).fileName()) : std::nullopt;
    task.coverSizeBytes = newSize;
    task.coverLocalMtime = newMtime;

    if (!newPath || newPath->isEmpty()) {
        task.coverStatus = CoverAssetStatus::none;
        task.includeCover = false;
        task.coverError.reset();
        return;
    }
    task.includeCover = true;
    const bool kept = samePath && !changed;
    // An empty optional is not equal to true, so a ledger that says nothing does not finish the
    // cover.
    if (ledgerCoverUploaded == true && kept) {
        task.coverStatus = CoverAssetStatus::success;
        return;
    }
    if (kept && (task.coverStatus == CoverAssetStatus::success || task.coverStatus == CoverAssetStatus::uploading))
        return;
    // Reached with a different or changed file: the new path is already stored, but the running
    // status stays.
    if (task.coverStatus == CoverAssetStatus::uploading)
        return;
    task.coverStatus = CoverAssetStatus::pending;
    task.coverError.reset();
}

} // namespace CoverBinding

} // namespace quillmer
