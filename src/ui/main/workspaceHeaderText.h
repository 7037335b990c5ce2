#pragma once

#include "model/syncFolder.h"
#include "model/syncProfile.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillmer {

// The workspace mode kept in the defaults, and the two texts of the bar above the task list.
namespace WorkspaceHeaderText {

inline const QString workspaceModeKey = QStringLiteral("workspaceMode");
inline const QString tasksMode = QStringLiteral("tasks");
inline const QString filesMode = QStringLiteral("files");

// Only "files" is file mode; anything else, absent and empty included, is task mode.
bool isFileMode(const std::optional<QString>& stored);
// Where the selected folder's uploads go: "上传至 <name> · <path> · <category>", with the
// folder's own fields first and its effective profile (`effective`) for what it lacks; for no
// folder, or one without name and node id, the profile's default target (or "未拉取上传配置").
QString uploadTargetLabel(const SyncFolder* folder, const std::optional<SyncProfile>& profile,
                          const std::optional<SyncProfile>& effective);
// "配置同步于 " and the time of day, else the status text, else where to fetch the profile.
QString profileHint(const std::optional<QDateTime>& syncedAt, const std::optional<QString>& status);

} // namespace WorkspaceHeaderText

} // namespace quillmer
