#pragma once

#include "model/syncTask.h"
#include "node/nodeSessionEvent.h"

#include <QList>
#include <QString>

// The rules of one task's log: time order, at most the last 400 entries, node events merged
// without duplicates, and the plain-text form a user copies.
namespace quillmer::TaskLog {

inline constexpr qsizetype maxEntries = 400;

// Appends the entry and drops the oldest beyond the cap.
void append(SyncTask& task, const TaskLogEntry& entry);

// Adds the node events not yet in the log as server entries (a node event and a server entry are
// the same when their time stamp in seconds and code agree; client entries never count), sorts
// the log by time (stable) and keeps the newest 400. False when nothing was new: then the log is
// left exactly as it was.
bool mergeServerEvents(SyncTask& task, const QList<NodeSessionEvent>& events, UuidSource& ids);

// "file=…", "path=…", "size=…", status and progress, transport and session, hash, error, then
// one line per entry (times in the local time zone) with its request parameters and curl line.
QString formattedText(const SyncTask& task);

} // namespace quillmer::TaskLog
