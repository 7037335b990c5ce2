#pragma once

#include "model/syncTask.h"

#include <QString>

#include <optional>

namespace quillmer {

// A cover image as found on disk: where it is and what it looked like then.
struct CoverFile {
    QString path;
    qint64 size = 0;
    std::optional<double> mtime;

    // Size and modification time read now (0 and none when unreadable).
    static CoverFile at(const QString& path);
    bool operator==(const CoverFile&) const = default;
};

// Writes a paired cover (or the lack of one) into a task and decides whether the cover still has
// to go up. The same file, neither touched (more than half a second) nor resized, keeps a
// finished or running upload; the ledger's word that it went up makes it finished; anything
// else waits to be uploaded. A running cover upload is never disturbed.
namespace CoverBinding {

void apply(SyncTask& task, const std::optional<CoverFile>& cover, std::optional<bool> ledgerCoverUploaded);

} // namespace CoverBinding

} // namespace quillmer
