#pragma once

#include "model/taskLogEntry.h"

#include <QStringList>

namespace quillmer {

// A task's log line as privacy mode shows it, its message, parameters and curl line alike. A line
// that keeps the names the client wrote into it masks exactly those (see `maskedWritten`),
// whatever names the task has now; a line without them (stored before the client kept them, or
// the node's own) masks each of `taskNames`, the task's names now, wherever it stands (see
// `maskedIn`).
TaskLogEntry maskedLogEntry(const TaskLogEntry& entry, const QStringList& taskNames);

} // namespace quillmer
