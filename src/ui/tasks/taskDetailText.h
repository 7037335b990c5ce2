#pragma once

#include "model/syncFolder.h"
#include "model/syncTask.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// The texts and choices of the task detail sheet: info grid, asset resolution and assets.
namespace TaskDetailText {

// "—" when absent; "verify", "move", "enqueue", "transfer" in words; anything else as it came
// (compared case-sensitively).
QString serverStageText(const std::optional<QString>& stage);
// A byte count in decimal units ("10.5 MB"), the way file sizes read on the desktop.
QString byteSize(qint64 bytes);
// The number of chunks of the file, rounded up; none without a chunk size of at least 1.
std::optional<qint64> chunkTotal(const SyncTask& task);
// "<confirmed>/<total> · 每片 <chunk size>", or "—".
QString chunkText(const SyncTask& task);
// The first 16 characters of the hash and "…", or "—".
QString hashText(const std::optional<QString>& hash);

// What the asset-resolution section shows below its title.
enum class ResolveState { resolved, hashOnly, waiting };
ResolveState resolveState(const SyncTask& task);
QString resolveHint(ResolveState state);
// Whether "重新对账" is offered: any content hash, an empty one included.
bool offersRecheck(const SyncTask& task);
// "长视频" (1), "短视频" (2), else "—".
QString kindText(const std::optional<qint64>& kind);
// What follows the series title: " · 第<n>集", or nothing without an episode number. The title
// itself (the folder's name unless the user named the series) is shown as the user's name.
QString episodeText(const SyncTask& task);
// The series number, else the series id, else "—".
QString seriesRefText(const SyncTask& task);
QString distributionText(const SyncTask& task);
// "本地目标：<incoming path> · <category>" of the task's folder; none when the folder is gone.
std::optional<QString> localTargetLine(const SyncTask& task, const QList<SyncFolder>& folders);

// Header: "修改封面" for a delivered video, "重传封面" for a bound cover that failed or waits.
bool offersChangeCover(const SyncTask& task);
bool offersRetryCover(const SyncTask& task);
// Assets: a cover row while a cover is bound or has a state.
bool showsCoverRow(const SyncTask& task);
// "重传配对封面": only for a bound cover file (retrying a cover the task no longer has would
// queue an upload of nothing) that failed, waits or was skipped.
bool offersRetryPairedCover(const SyncTask& task);
// "添加封面": no cover row and the video delivered.
bool offersAddCover(const SyncTask& task);
// The cover row's name: the cover's file name, else "cover".
QString coverRowName(const SyncTask& task);

} // namespace TaskDetailText
} // namespace quillmer
