#pragma once

#include "model/syncTask.h"
#include "node/nodeSessionEvent.h"

#include <QList>
#include <QString>

// The rules of one task's log: time order, at most the last 400 entries, node events merged
// without duplicates, and the plain-text form a user copies.
namespace quillmer::TaskLog {

inline constexpr qsizetype maxEntries = 400;
// What a shed log keeps (see shed).
inline constexpr qsizetype keptWhenShed = 5;
// How many finished tasks past the stored part of the list keep a shed log; the finished tasks
// after them keep no log at all.
inline constexpr qsizetype shedLogTasks = 500;

// Appends the entry and drops the oldest beyond the cap.
void append(SyncTask& task, const TaskLogEntry& entry);

// Adds the node events not yet in the log as server entries (a node event and a server entry are
// the same when their time stamp in seconds and code agree; client entries never count), each
// keeping `names` when given (what privacy mode masks in it), sorts the log by time (stable) and
// keeps the newest 400. False when nothing was new: then the log is left exactly as it was.
bool mergeServerEvents(SyncTask& task, const QList<NodeSessionEvent>& events, UuidSource& ids,
                       const std::optional<QList<WrittenName>>& names = std::nullopt);

// For a finished task the store does not keep (beyond the stored part of the list): the log keeps
// its newest `keep` lines without their request parameters and curl replays, so the memory a
// client left running holds does not grow with every upload. False when there was nothing to drop.
bool shed(SyncTask& task, qsizetype keep = keptWhenShed);

// "file=…", "path=…", "size=…", status and progress, transport and session, hash, error, then
// one line per entry (times in the local time zone) with its request parameters and curl line.
QString formattedText(const SyncTask& task);
// The parts of that text: the lines about the task, up to "--- logs (n) ---", and those of one
// entry.
QStringList headerLines(const SyncTask& task);
// The lines about the task as privacy mode shows them: the file's name and path masked, and the
// error as the newest line that wrote it is masked (see maskedLogEntry), or, when no line did,
// with `names` (the task's now, see AppModel::textNamesOf) masked in it.
QStringList maskedHeaderLines(const SyncTask& task, const QList<WrittenName>& names);
QStringList entryLines(const TaskLogEntry& entry);

} // namespace quillmer::TaskLog
