#pragma once

#include "model/syncTask.h"

#include <QList>
#include <QString>

namespace quillmer {

// The status item's texts as pure rules over the task list.
namespace StatusSummary {

// Moving: uploading, hashing, verifying or finalizing, and not paused.
bool isMoving(const SyncTask& task);
// Pausing all would pause it: uploading, hashing or waiting, and not paused yet.
bool isPausable(const SyncTask& task);
// Resuming all would resume it: the paused flag is set (a paused status alone is left alone).
bool isResumable(const SyncTask& task);

// The summed speed of the moving tasks in whole bytes per second. A negative, infinite or
// not-a-number speed counts as 0 (as the window title's badge counts it), and the total is
// clamped to what a signed 64-bit count holds before it is converted, so a huge sum cannot
// overflow.
qint64 movingSpeed(const QList<SyncTask>& tasks);
// The text beside the icon (on Linux: after "quillmer" in the tooltip): empty with nothing
// moving, " …" while moving at no measured speed, else " 1.5M/s".
QString buttonTitle(const QList<SyncTask>& tasks);
// The menu's first line.
QString summaryLine(bool signedIn, const QList<SyncTask>& tasks, int folderCount);

} // namespace StatusSummary

} // namespace quillmer
