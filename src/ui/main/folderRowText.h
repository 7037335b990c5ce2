#pragma once

#include "model/folderHealthSummary.h"
#include "model/syncFolder.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillmer {

// The target line of a folder row; `missing` when the folder is bound to no target (shown in
// orange).
struct FolderTargetLine {
    QString text;
    bool missing = false;
    bool operator==(const FolderTargetLine&) const = default;
};

// The texts of one row of the folder sidebar, from the folder and its health summary.
namespace FolderRowText {

// An access error (also an empty one), a failed task or a failed cover.
bool showsWarning(const FolderHealthSummary& summary);
// "→ " and the present, non-empty parts among target name (else node id), incoming path,
// category label and "短剧", joined by " · "; "→ 未选目标（右键编辑）" without name and node id.
FolderTargetLine targetLine(const SyncFolder& folder);
// "暂无任务", or done/total, the running, queued, failed and paused counts that are not zero, and
// the last activity relative to `now`, joined by " · ".
QString statsCaption(const FolderHealthSummary& summary, const QDateTime& now);
// The access error, else the failed tasks, else the failed covers; none when all is well.
std::optional<QString> alertHint(const FolderHealthSummary& summary);
// The path with `home` shown as "~" when the path is home itself or lies below it; `home` is
// compared as whole path components, so "/home/alice" is not under "/home/al".
QString abbreviatedPath(const QString& path, const QString& home);
// The user's home directory with links resolved, as folder paths are stored.
QString canonicalHome();

} // namespace FolderRowText

} // namespace quillmer
